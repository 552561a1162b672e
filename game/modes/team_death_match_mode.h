#pragma once

#include "game/modes/death_match_mode.h"

namespace tavro::game {

// Team deathmatch: the deathmatch scoring with two coloured teams. A player
// who arrives during a round is placed in the smaller team by the mode
// itself rather than offered the join-team panel, and the team of the
// round's best player wins.
class TeamDeathMatchMode : public DeathMatchMode {
 public:
  TeamDeathMatchMode(std::shared_ptr<const GameSettings> settings, std::shared_ptr<const ModeAssets> assets);

  [[nodiscard]] bool OffersJoinTeamToLateJoiner() const override { return false; }
  // Half the players, at least one, go to team 2.
  int GetMaxOponentsCount(int playersCount) override;
  void PlayerCreated() override;
  void SetupPlayer(PlayerNetworkController& player) override;
  void Connected() override;

  // The team with fewer players in the room; either at random when even.
  int GetTeam();

 protected:
  void AnnounceWinner(const realtime::Player& best) override;
};

}  // namespace tavro::game
