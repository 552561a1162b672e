#pragma once

#include "game/modes/death_match_mode.h"

namespace tavro::game {

// Team deathmatch: two teams; a player who arrives during a round is placed
// in a team by the mode itself rather than offered the join-team panel.
class TeamDeathMatchMode : public DeathMatchMode {
 public:
  using DeathMatchMode::DeathMatchMode;

  [[nodiscard]] bool OffersJoinTeamToLateJoiner() const override { return false; }
};

}  // namespace tavro::game
