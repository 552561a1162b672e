/*
 * Fills a device's mode registry so that a match can later get its rule object from a game type,
 * and registers the HUD templates. RegisterGameModes is the entry point and works in two passes:
 * the rule classes first, then the templates. Rules that need tunables go through RegisterTuned,
 * whose factories share one ModeAssets record; the others are registered without it. The registry
 * is looked up from the device, so a call covers only the device it is given.
 */
#include "game/modes/game_modes.h"

#include <stdexcept>
#include <string>

#include "game/match/game_mode_registry.h"
#include "game/modes/arms_race_hud.h"
#include "game/modes/arms_race_mode.h"
#include "game/modes/death_match_hud.h"
#include "game/modes/death_match_mode.h"
#include "game/modes/gifts_farming_hud.h"
#include "game/modes/gifts_farming_mode.h"
#include "game/modes/hide_and_seek_mode.h"
#include "game/modes/hunger_games_mode.h"
#include "game/modes/juggernaut_hud.h"
#include "game/modes/juggernaut_mode.h"
#include "game/modes/just_chatting_mode.h"
#include "game/modes/mode_assets.h"
#include "game/modes/murder_mode.h"
#include "game/modes/team_death_match_mode.h"
#include "game/modes/ttt_custom_script.h"
#include "platform/engine/device.h"

namespace tavro::game {
namespace {

// Registers a rule class whose constructor takes the record and the tunables.
template <class Mode>
void RegisterTuned(GameModeRegistry& registry, GameType type, const std::shared_ptr<const ModeAssets>& assets) {
  // The factory holds its own shared_ptr, so the tunables live as long as it does, and no rule
  // object is built until it is invoked.
  registry.Register(type, [assets](std::shared_ptr<const GameSettings> settings) -> std::unique_ptr<GameMode> {
    return std::make_unique<Mode>(std::move(settings), assets);
  });
}

}  // namespace

void RegisterGameModes(engine::Device& device, std::shared_ptr<const ModeAssets> assets) {
  // A null record is refused before the registry is touched, since assets is dereferenced further
  // down.
  if (!assets) throw std::invalid_argument("device '" + device.name() + "': the modes' tunables were not loaded");
  GameModeRegistry& registry = GameModeRegistry::Of(device);
  RegisterTuned<HideAndSeekMode>(registry, GameType::HideAndSeek, assets);
  RegisterTuned<MurderMode>(registry, GameType::Murder, assets);
  RegisterTuned<DeathMatchMode>(registry, GameType::DeathMatch, assets);
  RegisterTuned<TeamDeathMatchMode>(registry, GameType::TDM, assets);
  RegisterTuned<HungerGamesMode>(registry, GameType::HungerGames, assets);
  registry.Register<GiftsFarmingMode>(GameType::GiftsFarming);
  registry.Register<JustChattingMode>(GameType::JustChatting);
  RegisterTuned<ArmsRaceMode>(registry, GameType::ArmsRace, assets);
  RegisterTuned<JuggernautMode>(registry, GameType::Juggernaut, assets);
  // TTT gets the plain GameMode here; its script is installed separately, over the same tunables.
  registry.Register<GameMode>(GameType::TTT);
  TTTCustomScript::Install(device, assets);
  MurderMode::RegisterTemplates(device);
  DeathMatchHUD::RegisterTemplate(device, "DeathMatchHUD");
  HideAndSeekMode::RegisterTemplates(device, "HideAndSeekHUD");
  // These templates are made from the hunger-games record itself, so without it they are skipped,
  // though the mode's factory is registered either way.
  if (assets->hungerGames) HungerGamesMode::RegisterTemplates(device, "HungerGamesHUD", *assets->hungerGames);
  ArmsRaceHUD::RegisterTemplate(device, "ArmsRaceHUD");
  JuggernautHUD::RegisterTemplate(device, "JuggernautHUD");
  GiftsFarmingHUD::RegisterTemplate(device, "GiftsFarmingHUD");
}

}  // namespace tavro::game
