#pragma once

#include "game/match/game_mode.h"

namespace tavro::game {

// Deathmatch: everyone against everyone; the round flow is the controller's
// generic one. Team deathmatch builds on it.
class DeathMatchMode : public GameMode {
 public:
  using GameMode::GameMode;
};

}  // namespace tavro::game
