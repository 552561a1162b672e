#pragma once

#include <cstdint>

#include "game/bots/bot_mind.h"
#include "game/bots/bot_strategy.h"

namespace tavro::game {

// A guest of a gifts-farming room: strolls a little, turns to look at the
// others now and then, and taps the watch button whenever it is shown.
class GiftsFarmingStrategy : public BotStrategy {
 public:
  static constexpr double kWalkSeconds = 4.0;
  static constexpr double kLookSeconds = 3.0;

  void Think(BotMind& mind) override;

 private:
  double phaseEndsAt_ = -1.0;
  bool walking_ = true;
  std::uint64_t lookedAt_ = 0;
};

}  // namespace tavro::game
