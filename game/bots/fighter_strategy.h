#pragma once

#include "game/bots/bot_mind.h"
#include "game/bots/bot_strategy.h"

namespace tavro::game {

// Fights whoever it may: the nearest enemy in sight, else heads for the
// nearest enemy it knows of, else wanders; reloads between fights.
class FighterStrategy : public BotStrategy {
 public:
  enum class Enemies { Everybody, OtherTeams };

  explicit FighterStrategy(Enemies enemies) : enemies_(enemies) {}
  void Think(BotMind& mind) override;

 protected:
  [[nodiscard]] EnemyFilter Filter() const;
  // One round of fighting; the enemy in sight, if any.
  std::optional<BotMind::Sighting> Fight(BotMind& mind);

 private:
  Enemies enemies_;
};

}  // namespace tavro::game
