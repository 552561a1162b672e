/*
 * Drives the local character from role assignment through play to death and back, working on state
 * held by the match controller and the player's own properties. CreatePlayer is the central path:
 * it applies the role, then the position, then control and fade, and announces the spawn last. The
 * later steps read the role that SetPlayer applied, so that order must hold. WhatToDoAfterDeath
 * picks what follows a death, and the respawn and team-change paths lead back to CreatePlayer.
 * Delayed steps keep a handle to the controller and look it up again when they run.
 */
#include "game/match/player_spawning.h"

#include <cstdint>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/map_settings.h"
#include "game/match/match_event_log.h"
#include "game/match/match_sub_controllers.h"
#include "game/match/own_player_properties.h"
#include "game/match/player_network_controller.h"
#include "game/match/player_properties.h"
#include "platform/engine/device.h"
#include "platform/engine/math.h"
#include "platform/engine/transform.h"

namespace tavro::game {

using Props = PlayerPropertiesExtensions;

void PlayerSpawning::CreatePlayer(int team, bool needChangePose, int role) {
  PlayerNetworkController* character = controller_->Player();
  if (character == nullptr) return;
  controller_->SetActiveSpectator(false);
  SetPlayer(team, role);
  // Null means no role has ever been applied, as when SetPlayer refuses the team on a first spawn.
  // The log call below dereferences the role, so this check must stay ahead of it.
  if (character->Role() == nullptr) return;
  // When false, the character stays where it stands, as after a team change.
  if (needChangePose) SetSpawnPlace();
  SetRoundRelatedSettings();
  if (auto* parts = controller_->SubControllers()) {
    parts->ShowAllControls();
    parts->CloseKillPopup();
    parts->SetVoiceActive(true);
  }
  LogMatchEvent("spawn",
                {{"team", team}, {"role", character->Role()->name}, {"place", controller_->OwnProperties().Place()}});
  // Raised after role, position and control are settled, so listeners find the character ready.
  controller_->OnSpawnPlayer.Raise();
  controller_->GameMode()->PlayerCreated();
}

void PlayerSpawning::SetPlayer(int team, int role) {
  const GameSettings& settings = controller_->GameMode()->Settings();
  if (settings.TeamAt(team) == nullptr) {
    spdlog::error("{}: cannot create the player in team {}: the mode {} has {} teams", controller_->device().name(),
                  team, settings.GameName(), settings.Teams().size());
    return;
  }
  controller_->OwnProperties().Write(Props::TEAM_ID, std::int32_t{team});
  // A role of -1 means keeping the one stored in the player's own properties.
  if (role == -1) role = controller_->OwnProperties().Role();
  // A role index the team lacks, for instance one kept from another team, is replaced by the
  // team's last role and stored. A valid index passed in is not stored here, so the caller has to
  // write it, as ChangePlayerTeam does.
  if (settings.RoleAt(team, role) == nullptr) {
    role = settings.LastRoleIndex(team);
    controller_->OwnProperties().Write(Props::ROLE, std::int32_t{role});
  }
  controller_->Player()->Setup(settings.RoleAt(team, role)->name);
}

void PlayerSpawning::SetSpawnPlace() {
  PlayerNetworkController* character = controller_->Player();
  if (character == nullptr || character->Role() == nullptr) return;
  MapSettings* map = MapSettings::instance();
  if (map == nullptr) return;
  const std::vector<SpawnPoint>* list = nullptr;
  switch (character->Role()->spawnPointType) {
    case SpawnPointType::Custom: list = &controller_->GameMode()->CustomSpawnPoints(*map); break;
    case SpawnPointType::All: list = &map->randomSpawnPoints; break;
    case SpawnPointType::Team: {
      // The team comes from the player's properties, which SetPlayer has just written. Any team
      // other than 1 or 2 leaves the list null, and the character isn't moved.
      const int team = controller_->OwnProperties().Team();
      if (team == 1) list = &map->firstTeamSpawnPoints;
      if (team == 2) list = &map->secondTeamSpawnPoints;
      break;
    }
    case SpawnPointType::None: break;
  }
  if (list == nullptr) return;
  const int place = controller_->OwnProperties().Place();
  // Place is an index into whichever list the role selected, so it has to fit that list: with 4
  // points, 0 to 3 are accepted, while 4 is logged and the position stays unchanged.
  if (place < 0 || place >= static_cast<int>(list->size())) {
    spdlog::error("{}: spawn place {} is outside a list of {} points", controller_->device().name(), place,
                  list->size());
    return;
  }
  const SpawnPoint& point = (*list)[static_cast<std::size_t>(place)];
  character->SetPosition(point.position, engine::EulerAngles(point.rotation));
}

void PlayerSpawning::SetRoundRelatedSettings() {
  PlayerNetworkController* character = controller_->Player();
  if (character == nullptr || character->Role() == nullptr) return;
  auto* parts = controller_->SubControllers();
  switch (controller_->RoundState()) {
    case RoundState::WaitPlayer:
    case RoundState::StartRound:
      AllowControl(true);
      if (parts != nullptr) parts->FadeScreen(false, "");
      break;
    case RoundState::BeforeRound: {
      const Role& role = *character->Role();
      // Before the round only roles marked BeforeStartRound may move; the others wait until this
      // method runs again in the StartRound state.
      AllowControl(role.whenCanControl == WhenCanControl::BeforeStartRound);
      if (parts != nullptr) {
        if (role.fadeScreenBeforeRound) {
          parts->FadeScreen(true, controller_->GetTranslate(role.statusText));
        } else {
          parts->FadeScreen(false, "");
        }
      }
      break;
    }
    // Only control changes here; the screen keeps whatever fade it had.
    case RoundState::EndRound: AllowControl(false); break;
    case RoundState::None: break;
  }
}

void PlayerSpawning::AllowControl(bool allow) {
  if (auto* character = controller_->Player()) character->AllowControlPlayer(allow);
}

void PlayerSpawning::WhatToDoAfterDeath() {
  // While waiting for players, the role's death rule is skipped: the character returns at once in
  // team 1, at its spawn point, with its stored role.
  if (controller_->RoundState() == RoundState::WaitPlayer) {
    controller_->CreatePlayer(1, true, -1);
    return;
  }
  PlayerNetworkController* character = controller_->Player();
  if (character == nullptr || character->Role() == nullptr) return;
  switch (character->Role()->whatDoAfterDie) {
    case WhatDoAfterDie::Respawn: RespawnPlayer(); break;
    case WhatDoAfterDie::ShowDie: controller_->SetupSpectator(character->transform()); break;
    case WhatDoAfterDie::ChangeTeam: ChangePlayerTeam(); break;
  }
  // The player check is sent 5 seconds after any of the three outcomes. The handle matters because
  // the controller may be gone by then.
  controller_->device().Delay(5.0f, [self = engine::Handle<GameController>(controller_)] {
    if (auto* controller = self.Get()) controller->SendCheckPlayers();
  });
}

void PlayerSpawning::ChangePlayerTeam() {
  if (controller_->OwnProperties().Team() != 1) return;  // already in team 2: stays dead
  const int role = controller_->GameMode()->Settings().LastRoleIndex(2);
  if (role < 0) return;
  // Both properties are written before CreatePlayer, since SetPlayer won't store a valid role it
  // is given. Passing false for the pose makes the character rise in team 2 where it died.
  controller_->OwnProperties().Write(Props::ROLE, std::int32_t{role});
  controller_->OwnProperties().Write(Props::TEAM_ID, std::int32_t{2});
  controller_->CreatePlayer(2, false, role);
}

void PlayerSpawning::RespawnPlayer() {
  PlayerNetworkController* character = controller_->Player();
  if (character == nullptr || character->Role() == nullptr) return;
  const Role role = *character->Role();
  if (MapSettings* map = MapSettings::instance()) {
    const std::vector<SpawnPoint>* list = nullptr;
    if (role.spawnPointType == SpawnPointType::All) {
      list = &map->randomSpawnPoints;
    } else if (role.teamId == 1) {
      list = &map->firstTeamSpawnPoints;
    } else if (role.teamId == 2) {
      list = &map->secondTeamSpawnPoints;
    }
    if (list != nullptr && !list->empty()) {
      // The new place is stored now and used later: SetSpawnPlace reads it when the delayed
      // CreatePlayer runs. With no map or an empty list the previous place stays in force.
      controller_->OwnProperties().Write(
          Props::PLACE,
          std::int32_t{engine::RandomRange(controller_->device().Random(), 0, static_cast<int>(list->size()))});
    }
  }
  controller_->SetupSpectator(character->transform());

  // Death details are copied before the timers start, so the popup doesn't depend on the
  // character's later state. An unknown killer becomes 0.
  const CharacterHealth* health = character->Health();
  const int killer = health != nullptr ? health->Killer().value_or(0) : 0;
  const std::string weapon = health != nullptr ? health->KillerWeapon() : std::string();
  const float delay = health != nullptr ? health->RespawnTime() : 0.0f;
  const int team = role.teamId;
  // The two delays add up: with a respawn time of 5.5, the popup opens after 2 seconds showing 5,
  // because the cast drops the fraction, and the character returns 7.5 seconds after this call.
  controller_->device().Delay(2.0f, [self = engine::Handle<GameController>(controller_), killer, weapon, delay, team] {
    auto* controller = self.Get();
    if (controller == nullptr) return;
    if (auto* parts = controller->SubControllers()) parts->OpenKillPopup(killer, weapon, static_cast<int>(delay), true);
    controller->device().Delay(delay, [self, team] {
      if (auto* again = self.Get()) again->CreatePlayer(team, true, -1);
    });
  });
}

}  // namespace tavro::game
