/*
 * Lets a prop stand in for the character it is parented to, passing hits on to that character's
 * health.
 */
#include "game/match/prop.h"

#include <glm/vec3.hpp>

#include "game/match/character_health.h"
#include "game/match/player_network_controller.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"

namespace tavro::game {

void Prop::SetPlayer(bool player) {
  isPlayer = player;
  transform().SetLocalPosition(glm::vec3(0.0f, offset, 0.0f));
}

void Prop::ApplyDamage(int damage) {
  if (!isPlayer) return;
  // The owner is looked up on each hit, so nothing needs updating when the prop gets another
  // parent.
  auto* character = gameObject().GetComponentInParent<PlayerNetworkController>(true);
  CharacterHealth* health = character != nullptr ? character->Health() : nullptr;
  if (health != nullptr) health->TotalDamage(damage);
}

void Prop::Active(bool active) { gameObject().SetActive(active); }

}  // namespace tavro::game
