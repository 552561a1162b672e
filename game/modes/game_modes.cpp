#include "game/modes/game_modes.h"

#include "game/match/game_mode_registry.h"
#include "game/modes/death_match_mode.h"
#include "game/modes/gifts_farming_mode.h"
#include "game/modes/hide_and_seek_mode.h"
#include "game/modes/hunger_games_mode.h"
#include "game/modes/just_chatting_mode.h"
#include "game/modes/team_death_match_mode.h"

namespace tavro::game {

void RegisterGameModes(GameModeRegistry& registry) {
  registry.Register<HideAndSeekMode>(GameType::HideAndSeek);
  registry.Register<DeathMatchMode>(GameType::DeathMatch);
  registry.Register<TeamDeathMatchMode>(GameType::TDM);
  registry.Register<HungerGamesMode>(GameType::HungerGames);
  registry.Register<GiftsFarmingMode>(GameType::GiftsFarming);
  registry.Register<JustChattingMode>(GameType::JustChatting);
}

}  // namespace tavro::game
