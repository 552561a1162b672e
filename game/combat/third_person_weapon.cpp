/*
 * Switches the hand-held model on and off and keeps its grip offset, for which Init must run
 * before SetHandOffset.
 */
#include "game/combat/third_person_weapon.h"

#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"

namespace tavro::game {

void ThirdPersonWeapon::Show() { gameObject().SetActive(true); }

void ThirdPersonWeapon::Hide() { gameObject().SetActive(false); }

void ThirdPersonWeapon::Init() { gripRest_ = transform().localPosition(); }

// Counted from the rest position, so repeated calls do not add up.
void ThirdPersonWeapon::SetHandOffset(const glm::vec3& offset) { handOffset_ = gripRest_ + offset; }

}  // namespace tavro::game
