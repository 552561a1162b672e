#pragma once

#include <memory>
#include <string_view>

#include "game/match/match_enums.h"

namespace tavro::game {

class BotMind;

// How a bot plays one role of one mode: a decision at a time, filling the
// mind's intent and steering its legs. Roles keep their own memory.
class BotStrategy {
 public:
  virtual ~BotStrategy() = default;
  virtual void Think(BotMind& mind) = 0;
};

// The behaviour for the room's game type and the bot's role (its name and
// team as its character shows them); the generic fighter for anything else.
std::unique_ptr<BotStrategy> MakeBotStrategy(GameType gameType, std::string_view roleName, int teamId);

}  // namespace tavro::game
