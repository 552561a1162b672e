#pragma once

#include "game/match/game_mode.h"

namespace tavro::game {

// Deathmatch: everyone against everyone; the round flow is the controller's
// generic one. Every frame automatic shooting names the player in the sights
// and, in the "Easy" sub-mode, fires at them. Team deathmatch builds on it.
class DeathMatchMode : public GameMode {
 public:
  using GameMode::GameMode;

  void StartBeforeRound() override;
  void Update() override;
};

}  // namespace tavro::game
