/*
 * Reports this object to the local player's WeaponPickUp when that player comes into reach or
 * leaves.
 */
#include "game/combat/weapon_item.h"

#include "game/combat/weapon_pick_up.h"
#include "game/match/player_network_controller.h"
#include "platform/engine/game_object.h"
#include "platform/engine/physics/collider.h"

namespace tavro::game {
namespace {

// Checks the root, since the touching collider may sit on a child of the character. Gives null for
// other objects and for a player without a WeaponPickUp.
WeaponPickUp* PickUpOfPlayer(engine::Collider& other) {
  engine::GameObject& root = other.gameObject().root();
  if (!root.CompareTag(PlayerNetworkController::kLocalTag)) return nullptr;
  return root.GetComponent<WeaponPickUp>();
}

}  // namespace

void WeaponItem::OnTriggerEnter(engine::Collider& other) {
  if (WeaponPickUp* pickUp = PickUpOfPlayer(other)) pickUp->AssignWeapon(&gameObject());
}

void WeaponItem::OnTriggerExit(engine::Collider& other) {
  if (WeaponPickUp* pickUp = PickUpOfPlayer(other)) pickUp->ClearWeapon(gameObject());
}

}  // namespace tavro::game
