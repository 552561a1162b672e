#include "game/modes/game_modes.h"

#include <stdexcept>
#include <string>

#include "game/match/game_mode_registry.h"
#include "game/modes/death_match_hud.h"
#include "game/modes/death_match_mode.h"
#include "game/modes/gifts_farming_mode.h"
#include "game/modes/hide_and_seek_mode.h"
#include "game/modes/hunger_games_mode.h"
#include "game/modes/just_chatting_mode.h"
#include "game/modes/mode_assets.h"
#include "game/modes/murder_mode.h"
#include "game/modes/team_death_match_mode.h"
#include "platform/engine/device.h"

namespace tavro::game {

void RegisterGameModes(engine::Device& device, std::shared_ptr<const ModeAssets> assets) {
  if (!assets) throw std::invalid_argument("device '" + device.name() + "': the modes' tunables were not loaded");
  GameModeRegistry& registry = GameModeRegistry::Of(device);
  registry.Register<HideAndSeekMode>(GameType::HideAndSeek);
  registry.Register(GameType::DeathMatch, [assets](std::shared_ptr<const GameSettings> settings) {
    return std::unique_ptr<GameMode>(std::make_unique<DeathMatchMode>(std::move(settings), assets));
  });
  registry.Register(GameType::TDM, [assets](std::shared_ptr<const GameSettings> settings) {
    return std::unique_ptr<GameMode>(std::make_unique<TeamDeathMatchMode>(std::move(settings), assets));
  });
  DeathMatchHUD::RegisterTemplate(device, "DeathMatchHUD");
  registry.Register<HungerGamesMode>(GameType::HungerGames);
  registry.Register<GiftsFarmingMode>(GameType::GiftsFarming);
  registry.Register<JustChattingMode>(GameType::JustChatting);
  registry.Register(GameType::Murder,
                    [assets](std::shared_ptr<const GameSettings> settings) -> std::unique_ptr<GameMode> {
                      return std::make_unique<MurderMode>(std::move(settings), assets);
                    });
  MurderMode::RegisterTemplates(device);
}

}  // namespace tavro::game
