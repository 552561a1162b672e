#include "game/bots/bot_strategy.h"

#include "game/bots/chatting_strategy.h"
#include "game/bots/death_match_strategy.h"
#include "game/bots/fighter_strategy.h"
#include "game/bots/gifts_farming_strategy.h"
#include "game/bots/hide_and_seek_strategies.h"
#include "game/bots/hunger_games_strategy.h"
#include "game/bots/investigation_strategies.h"
#include "game/bots/murder_strategies.h"

namespace tavro::game {

std::unique_ptr<BotStrategy> MakeBotStrategy(GameType gameType, std::string_view roleName, int teamId) {
  switch (gameType) {
    case GameType::Murder:
      if (teamId == 2) return std::make_unique<MurdererStrategy>();
      if (roleName == "Detective") return std::make_unique<DetectiveStrategy>();
      return std::make_unique<BystanderStrategy>();
    case GameType::HideAndSeek:
      if (teamId == 2) return std::make_unique<SeekerStrategy>();
      return std::make_unique<HiderStrategy>();
    case GameType::DeathMatch: return std::make_unique<DeathMatchStrategy>(false);
    case GameType::TDM: return std::make_unique<DeathMatchStrategy>(true);
    // Arms race is a deathmatch whose only weapon is the ladder's: nothing to pick, everyone to fight.
    case GameType::ArmsRace: return std::make_unique<DeathMatchStrategy>(false);
    // Only the other team is fought: the soldiers all hunt the one juggernaut, who hunts them all.
    case GameType::Juggernaut: return std::make_unique<DeathMatchStrategy>(true);
    case GameType::TTT:
      if (teamId == 2) return std::make_unique<TraitorStrategy>();
      return std::make_unique<InnocentStrategy>();
    case GameType::JustChatting: return std::make_unique<ChattingStrategy>();
    case GameType::GiftsFarming: return std::make_unique<GiftsFarmingStrategy>();
    case GameType::HungerGames: return std::make_unique<HungerGamesStrategy>();
    default: return std::make_unique<FighterStrategy>(FighterStrategy::Enemies::OtherTeams);
  }
}

}  // namespace tavro::game
