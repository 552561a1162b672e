#pragma once

#include <cstddef>

#include "game/bots/fighter_strategy.h"

namespace tavro::game {

// Deathmatch and team deathmatch: after each spawn it picks its weapons in
// the selection window (standing still, since moving closes the window),
// takes the bonus weapon when the bonus panel offers it, fights (in teams
// only the other team), and backs off behind cover to reload or when hurt.
class DeathMatchStrategy : public FighterStrategy {
 public:
  explicit DeathMatchStrategy(bool teams) : FighterStrategy(teams ? Enemies::OtherTeams : Enemies::Everybody) {}
  void Think(BotMind& mind) override;

 private:
  enum class Picking { Open, Category, Entry, Accept, Done };

  // True while the selection still holds the bot in place.
  bool PickWeapons(BotMind& mind);
  void TakeBonus(BotMind& mind);

  double seenSpawn_ = -1.0;
  Picking picking_ = Picking::Done;
  std::size_t category_ = 0;
  bool bonusTaken_ = false;
};

}  // namespace tavro::game
