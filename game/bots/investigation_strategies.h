#pragma once

#include <optional>
#include <set>

#include "game/bots/bot_mind.h"
#include "game/bots/bot_strategy.h"
#include "game/bots/murder_strategies.h"

namespace tavro::game {

// A traitor: hunts innocents (fellow traitors carry its marks) and strikes
// only while no other living innocent can see it, or anyway once it has
// waited long for a chance; it finishes a victim it has started on.
class TraitorStrategy : public BotStrategy {
 public:
  void Think(BotMind& mind) override;

 private:
  [[nodiscard]] bool Watched(BotMind& mind, const PlayerNetworkController& victim);

  double seenSpawn_ = -1.0;
  double lastKillAt_ = 0.0;  // or its spawn: how long it has waited for a chance
  std::optional<int> committedTo_;
};

// An innocent: walks and looks around, inspects every body it comes across
// (the inspect button shows while the look rests on one) and, like a
// detective, shoots whoever it saw standing armed over a fresh body.
class InnocentStrategy : public BotStrategy {
 public:
  void Think(BotMind& mind) override;

 private:
  // True while it is busy with a body.
  bool Inspect(BotMind& mind);

  DetectiveStrategy witness_;
  double seenSpawn_ = -1.0;
  std::set<int> inspected_;  // bodies (by owner) inspected or given up this life
  int bodyActor_ = 0;
  double bodySince_ = 0.0;
};

}  // namespace tavro::game
