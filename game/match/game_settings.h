#pragma once

#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "game/match/maps_database.h"
#include "game/match/match_enums.h"

namespace tavro::game {

// One role of a team. Role order matters: at team division the players of a
// team take roles 0, 1, 2, ... and everyone beyond the last role gets the last.
struct Role {
  std::string name;
  int teamId = 0;
  glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
  int min = 0;
  bool allowCustomizations = false;
  // Only the length is consulted: empty means the role gets no weapons.
  std::vector<int> weaponsId;
  // Weapon names (WeaponData.Name enumerator names), resolved by the weapon catalogue.
  std::vector<std::string> weapons;
  int health = 100;
  WhenCanControl whenCanControl = WhenCanControl::BeforeStartRound;
  WhatDoAfterDie whatDoAfterDie = WhatDoAfterDie::ShowDie;
  SpawnPointType spawnPointType = SpawnPointType::All;
  bool fadeScreenBeforeRound = false;
  std::string statusText;

  int Team() const { return teamId; }
};

// One team of a mode. Index 0 of a mode's teams is the neutral entry for
// spectators; 1 and 2 are the two playing teams.
struct Teams {
  std::string teamName;
  std::string teamSubName;
  glm::vec4 teamColor{1.0f, 1.0f, 1.0f, 1.0f};
  std::vector<Role> roles;
};

struct Rule {
  std::string header;
  std::string contentKey;
};

// The authored values of a mode, as content gives them. Field names follow the
// content files member for member.
struct GameSettingsData {
  GameType gameType = GameType::HideAndSeek;
  AvailabilityStatus status = AvailabilityStatus::Available;
  std::vector<std::string> mapNames;         // playable map scene names
  std::vector<std::string> comingSoonNames;  // announced map scene names
  std::vector<std::string> gameModeTextures;
  std::vector<Rule> rules;
  std::vector<Teams> teams;
  bool haveRoundTime = false;
  int roundTime = 0;
  bool haveBeforeRoundTime = false;
  int timeBeforeRound = 0;
  bool haveAfterRoundTime = false;
  int timeAfterRound = 0;
  int roundsCount = 1;
  int playersToStartRound = 2;
  bool endWhenOneTeamLeft = false;
  bool endWhenTimeEnded = false;
  bool endWhenOnePlayerLeft = false;
  bool endStateFromMode = false;
  int teamWinerIdWhenTimeEnded = 0;
  bool enabelDamageBeforeRound = false;
  bool enableDamageAfterRound = false;
  HowDamageWork howDamageWork = HowDamageWork::DisableDamageOnSameTeams;
  KillMessageType killMessageType = KillMessageType::None;
  bool canPlayAlone = false;
  bool enableCustomization = true;
  bool enableWeapons = true;
  bool enableRun = false;
  bool canJoinWhenPlayRound = false;
  int teamToJoinId = 0;
  HowSpawnPlayers howSpawnPlayers = HowSpawnPlayers::SpawnThenDivide;
  SpawnPointNumber spawnNumber = SpawnPointNumber::Teams;
  SpectateType spectateType = SpectateType::None;
  std::vector<int> availableButtons;
  bool enableHealthBar = false;
  // Template name of the mode's head-up display; empty for none.
  std::string hud;
};

// A mode's configuration record: read-only authored values, shared by every
// device (the mode list counts players and rooms in its own rows).
class GameSettings {
 public:
  // mapsDatabase holds the maps the data names (empty when no map catalogue
  // was loaded, as in tools that read modes alone).
  GameSettings(GameSettingsData data, tavro::game::MapsDatabase mapsDatabase)
      : data_(std::move(data)), mapsDatabase_(std::move(mapsDatabase)) {}
  GameSettings(const GameSettings&) = delete;
  GameSettings& operator=(const GameSettings&) = delete;

  const GameSettingsData& Data() const { return data_; }

  tavro::game::GameType GameType() const { return data_.gameType; }
  std::string GameName() const;
  AvailabilityStatus GameStatus() const { return data_.status; }
  const tavro::game::MapsDatabase& MapsDatabase() const { return mapsDatabase_; }
  const std::vector<Map>& Maps() const { return mapsDatabase_.maps; }
  const std::vector<Map>& ComingSoonMaps() const { return mapsDatabase_.comingSoon; }
  const std::vector<std::string>& GameModeTextures() const { return data_.gameModeTextures; }
  const std::vector<Rule>& Rules() const { return data_.rules; }
  const std::vector<tavro::game::Teams>& Teams() const { return data_.teams; }
  bool HaveRoundTime() const { return data_.haveRoundTime; }
  int RoundTime() const { return data_.roundTime; }
  bool HaveBeforeRoundTime() const { return data_.haveBeforeRoundTime; }
  int TimeBeforeRound() const { return data_.timeBeforeRound; }
  bool HaveAfterRoundTime() const { return data_.haveAfterRoundTime; }
  int TimeAfterRound() const { return data_.timeAfterRound; }
  int RoundsCount() const { return data_.roundsCount; }
  int PlayersToStartRound() const { return data_.playersToStartRound; }
  bool EndWhenOneTeamLeft() const { return data_.endWhenOneTeamLeft; }
  bool EndWhenTimeEnded() const { return data_.endWhenTimeEnded; }
  bool EndWhenOnePlayerLeft() const { return data_.endWhenOnePlayerLeft; }
  bool EndStateFromMode() const { return data_.endStateFromMode; }
  int TeamWinerIdWhenTimeEnded() const { return data_.teamWinerIdWhenTimeEnded; }
  bool EnabelDamageBeforeRound() const { return data_.enabelDamageBeforeRound; }
  bool EnableDamageAfterRound() const { return data_.enableDamageAfterRound; }
  tavro::game::HowDamageWork HowDamageWork() const { return data_.howDamageWork; }
  tavro::game::KillMessageType KillMessageType() const { return data_.killMessageType; }
  bool CanPlayAlone() const { return data_.canPlayAlone; }
  bool EnableCustomization() const { return data_.enableCustomization; }
  bool EnableWeapons() const { return data_.enableWeapons; }
  bool EnableRun() const { return data_.enableRun; }
  bool CanJoinWhenPlayRound() const { return data_.canJoinWhenPlayRound; }
  int TeamToJoinId() const { return data_.teamToJoinId; }
  tavro::game::HowSpawnPlayers HowSpawnPlayers() const { return data_.howSpawnPlayers; }
  SpawnPointNumber SpawnNumber() const { return data_.spawnNumber; }
  tavro::game::SpectateType SpectateType() const { return data_.spectateType; }
  const std::vector<int>& AvailableButtons() const { return data_.availableButtons; }
  bool EnableHealthBar() const { return data_.enableHealthBar; }
  const std::string& Hud() const { return data_.hud; }

  // The team at an index, or null when the mode has no such team.
  const tavro::game::Teams* TeamAt(int teamId) const;
  // The role at (team, index), or null when either is out of range.
  const Role* RoleAt(int teamId, int roleIndex) const;
  // Index of the team's last role, or -1 for a team without roles or out of range.
  int LastRoleIndex(int teamId) const;

 private:
  GameSettingsData data_;
  tavro::game::MapsDatabase mapsDatabase_;
};

}  // namespace tavro::game
