/*
 * Keeps track of one loose weapon object in reach and ages the action log by each frame's time.
 */
#include "game/combat/weapon_pick_up.h"

#include <algorithm>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"

namespace tavro::game {

void WeaponPickUp::AssignWeapon(engine::GameObject* weapon) { weaponInReach_ = weapon; }

void WeaponPickUp::ClearWeapon(const engine::GameObject& weapon) {
  // Only a match clears it, so a late call for an earlier object cannot drop a newer one.
  if (weaponInReach_.Get() == &weapon) weaponInReach_.Reset();
}

void WeaponPickUp::UpdateActions(float dt) {
  for (Action& action : actionsList) action.timer -= dt;
  std::erase_if(actionsList, [](const Action& action) { return action.timer <= 0.0f; });
  // A negative setting counts as zero; converted directly, it would become a huge limit.
  const std::size_t limit = static_cast<std::size_t>(std::max(actionsToDisplay, 0));
  if (actionsList.size() > limit) actionsList.erase(actionsList.begin());
}

void WeaponPickUp::Update() { UpdateActions(device().clock().deltaTime()); }

}  // namespace tavro::game
