#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/match/game_settings.h"
#include "game/match/mode_content.h"

namespace tavro::engine {
class Device;
class MapCatalogue;
}  // namespace tavro::engine

namespace tavro::game {

// The top-level match settings of one device: the networked player template,
// the record of every playable mode and the layer mask of shots. The records
// are read-only except for the live counters the server browser writes, so
// each device has its own.
class MainSettings {
 public:
  // Takes the records of content's playable modes; maps resolves the modes'
  // map names (null: the modes list no maps).
  MainSettings(const MatchContent& content, const engine::MapCatalogue* maps);

  const std::string& player() const { return player_; }
  const std::vector<std::shared_ptr<GameSettings>>& gameModes() const { return gameModes_; }
  std::uint32_t bulletsLayer() const { return bulletsLayer_; }
  // Seconds a vote to remove a player stays open.
  int votingTime() const { return votingTime_; }
  const CameraSettingsData& cameras() const { return cameras_; }

  // The record for a "GameMode" room value: the last playable mode whose
  // GameType name equals it; null when none does.
  std::shared_ptr<GameSettings> FindGameMode(std::string_view gameModeName) const;

  // The device's settings, or null before InstallMainSettings.
  static MainSettings* Of(engine::Device& device);

 private:
  std::string player_;
  std::vector<std::shared_ptr<GameSettings>> gameModes_;
  std::uint32_t bulletsLayer_ = 0;
  int votingTime_ = 0;
  CameraSettingsData cameras_;
};

// Gives the device its MainSettings (replacing earlier ones).
MainSettings& InstallMainSettings(engine::Device& device, const MatchContent& content,
                                  const engine::MapCatalogue* maps);

}  // namespace tavro::game
