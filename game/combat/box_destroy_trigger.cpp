/*
 * Forwards each collider that enters the trigger to the linked box, if it exists.
 */
#include "game/combat/box_destroy_trigger.h"

#include "game/combat/weapon_box_script.h"

namespace tavro::game {

void BoxDestroyTrigger::OnTriggerEnter(engine::Collider& other) {
  if (WeaponBoxScript* box = boxScript.Get()) box->OnDestroyTriggerEnter(other);
}

}  // namespace tavro::game
