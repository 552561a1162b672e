#pragma once

namespace tavro::game {

class GameController;

// The local player's life in the match: (re)creating its character in a team
// and role, placing it on its spawn point, control and fade by round phase,
// and what its role does after death (change team, watch, respawn). The match
// controller owns it and offers its operations under its own name.
class PlayerSpawning {
 public:
  explicit PlayerSpawning(GameController& controller) : controller_(&controller) {}

  // The local character exists already.
  void CreatePlayer(int team, bool needChangePose, int role);
  void SetPlayer(int team, int role);
  void SetSpawnPlace();
  void SetRoundRelatedSettings();
  void AllowControl(bool allow);
  void WhatToDoAfterDeath();
  void ChangePlayerTeam();
  void RespawnPlayer();

 private:
  GameController* controller_;
};

}  // namespace tavro::game
