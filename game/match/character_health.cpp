#include "game/match/character_health.h"

#include <nlohmann/json.hpp>

#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/match_event_log.h"
#include "game/match/network_view.h"
#include "game/match/player_network_controller.h"
#include "game/match/player_properties.h"
#include "game/match/realtime_access.h"
#include "platform/engine/game_object.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {

PlayerNetworkController* CharacterHealth::Character() const {
  return gameObject().GetComponent<PlayerNetworkController>();
}

void CharacterHealth::SetHP(int count) {
  health_ = count;
  isDead_ = false;
  PlayerNetworkController* character = Character();
  if (character != nullptr && character->IsMine()) {
    if (auto* client = RealtimeOf(device()); client != nullptr && client->InRoom()) {
      PlayerPropertiesExtensions::SetIsDead(client->LocalPlayer(), false);
    }
  }
  OnHealthUpdated.Raise(count);
}

void CharacterHealth::UpdateHealth(int count) {
  PlayerNetworkController* character = Character();
  if (character == nullptr || !character->IsMine() || character->PhotonView() == nullptr) return;
  character->PhotonView()->Rpc("PhotonUpdateHealth", realtime::RpcTarget::All, {count});
}

void CharacterHealth::Die(std::optional<int> killerActor, std::string weapon) {
  if (isDead_) return;
  health_ = 0;
  isDead_ = true;
  killer_ = killerActor;
  killerWeapon_ = std::move(weapon);
  OnDie.Raise();

  PlayerNetworkController* character = Character();
  if (character == nullptr || !character->IsMine()) return;
  LogMatchEvent("death", {{"killer", killer_.value_or(0)}, {"weapon", killerWeapon_}});
  if (auto* client = RealtimeOf(device()); client != nullptr && client->InRoom()) {
    PlayerPropertiesExtensions::SetIsDead(client->LocalPlayer(), true);
    PlayerPropertiesExtensions::AddDeath(client->LocalPlayer());
  }
  if (auto* controller = GameController::Instance()) {
    controller->WhatToDoAfterDeath();
    if (auto* mode = controller->GameMode()) mode->PlayerDead();
  }
}

}  // namespace tavro::game
