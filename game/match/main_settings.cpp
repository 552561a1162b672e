/*
 * Builds a device's match settings by pairing each listed mode with its authored record and the
 * maps it names, then looks modes up by name. InstallMainSettings places the result on the device,
 * and Of finds it there again. A listed mode without a record, or a map name the catalogue lacks,
 * stops the construction with an exception.
 */
#include "game/match/main_settings.h"

#include "platform/engine/content/map_scene_data.h"
#include "platform/engine/device.h"

namespace tavro::game {

MainSettings::MainSettings(const MatchContent& content, const engine::MapCatalogue* maps)
    : player_(content.mainSettings.player),
      bulletsLayer_(content.mainSettings.bulletsLayer),
      votingTime_(content.mainSettings.votingTime),
      cameras_(content.mainSettings.cameras) {
  for (const GameType type : content.mainSettings.gameModes) {
    const GameSettingsData* data = content.Mode(type);
    if (data == nullptr) {
      throw std::invalid_argument("main settings list the mode " + std::string(EnumName(type)) +
                                  ", which has no record");
    }
    MapsDatabase database;
    if (maps != nullptr) database = MapsDatabase::FromNames(data->mapNames, data->comingSoonNames, *maps);
    // The record is copied, so the GameSettings does not depend on content staying alive.
    gameModes_.push_back(std::make_shared<GameSettings>(*data, std::move(database)));
  }
}

std::shared_ptr<GameSettings> MainSettings::FindGameMode(std::string_view gameModeName) const {
  const auto type = ParseEnum<GameType>(gameModeName);
  if (!type) return nullptr;
  std::shared_ptr<GameSettings> found;
  for (const auto& mode : gameModes_) {
    // There is no break, so of two records with the same type the later one is returned.
    if (mode->GameType() == *type) found = mode;
  }
  return found;
}

MainSettings* MainSettings::Of(engine::Device& device) { return device.Find<MainSettings>(); }

MainSettings& InstallMainSettings(engine::Device& device, const MatchContent& content,
                                  const engine::MapCatalogue* maps) {
  device.Remove<MainSettings>();
  return device.Emplace<MainSettings>(content, maps);
}

}  // namespace tavro::game
