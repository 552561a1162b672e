#pragma once

#include <map>
#include <vector>

#include "game/bots/fighter_strategy.h"
#include "platform/engine/handle.h"

namespace tavro::game {

class WeaponBoxScript;

// Hunger games: everybody is an enemy. Armed and with someone in sight it
// fights; otherwise it loots the nearest box worth the walk (a closed one is
// walked into, an open one is looked at from a step away and its weapon taken
// or swapped through the HUD's buttons when it beats the held one of its
// class); with nothing left to loot it hunts.
class HungerGamesStrategy : public FighterStrategy {
 public:
  HungerGamesStrategy() : FighterStrategy(Enemies::Everybody) {}
  void Think(BotMind& mind) override;

 private:
  // True while a box is being looted this decision.
  bool Loot(BotMind& mind);
  [[nodiscard]] bool WorthLooting(const WeaponBoxScript& box) const;
  // Presses the take button, or the swap button when the offered weapon
  // ranks above the held one; whether it pressed.
  bool TakeOffer(BotMind& mind);
  void RefreshBoxes(BotMind& mind);

  std::vector<engine::Handle<WeaponBoxScript>> boxes_;
  double boxesSeenAt_ = -1.0;
  engine::Handle<WeaponBoxScript> goal_;
  double goalSince_ = 0.0;
  double lookingSince_ = -1.0;
  // Boxes given up on (unreachable, or no offer came), until the time noted.
  std::map<const WeaponBoxScript*, double> givenUp_;
};

}  // namespace tavro::game
