#pragma once

#include "game/bots/bot_mind.h"
#include "game/bots/bot_strategy.h"

namespace tavro::game {

// A guest of a chatting room: strolls about and now and then says a line
// through the in-match chat, as a player types one.
class ChattingStrategy : public BotStrategy {
 public:
  static constexpr double kMinSecondsBetweenLines = 6.0;
  static constexpr double kMaxSecondsBetweenLines = 14.0;

  void Think(BotMind& mind) override;

 private:
  double nextLineAt_ = -1.0;
};

}  // namespace tavro::game
