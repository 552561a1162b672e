#pragma once

#include <map>
#include <optional>
#include <set>

#include <glm/vec3.hpp>

#include "game/bots/bot_mind.h"
#include "game/bots/bot_strategy.h"

namespace tavro::game {

// What every murder role does between its own aims: walks to evidence it
// can see and picks it up when the pick-up button shows.
class MurderRoleStrategy : public BotStrategy {
 protected:
  // True while it is busy with a piece of evidence or a dropped gun.
  bool Gather(BotMind& mind, bool guns);
  // The living characters that show a weapon in their hands, in sight.
  std::optional<BotMind::Sighting> ArmedInSight(BotMind& mind);
  // Shows the held weapon, or puts it away, with the HUD's toggle button.
  void ShowWeapon(BotMind& mind, bool show);

 private:
  double toggledAt_ = -1.0e9;
};

// The murderer: plays innocent when the round begins and lies low for a
// while after each kill; otherwise it stalks the
// loneliest living player with its weapon hidden, strikes while no other
// living player can see it (or anyway once it has waited long for a chance),
// and disguises on a body when it holds evidence.
class MurdererStrategy : public MurderRoleStrategy {
 public:
  void Think(BotMind& mind) override;

 private:
  bool Disguise(BotMind& mind);
  // Heads for the living player with the fewest others near it; false when none can be reached.
  bool Stalk(BotMind& mind);
  [[nodiscard]] bool Watched(BotMind& mind, const PlayerNetworkController& victim);

  double seenSpawn_ = -1.0;
  double lastKillAt_ = 0.0;  // or its spawn: how long it has waited for a chance
  double lowUntil_ = 0.0;
  // The victim it has started on: it finishes the job even when watched.
  std::optional<int> committedTo_;
  std::set<int> triedBodies_;
  int bodyActor_ = 0;
  double bodySince_ = 0.0;
};

// The detective: keeps its gun out and shoots the player it saw kill
// (somebody with a weapon out next to a body that just fell).
class DetectiveStrategy : public MurderRoleStrategy {
 public:
  void Think(BotMind& mind) override;

 private:
  void WatchDeaths(BotMind& mind);

  std::map<int, bool> aliveByActor_;
  std::optional<int> killerActor_;
};

// A bystander: gathers evidence, picks up a dropped gun, runs from anybody
// who shows a weapon; with a gun in hand it acts as a detective.
class BystanderStrategy : public MurderRoleStrategy {
 public:
  void Think(BotMind& mind) override;

 private:
  DetectiveStrategy armed_;
};

}  // namespace tavro::game
