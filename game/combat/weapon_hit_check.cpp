/*
 * Casts one shot ray and reports what it met. The zone is looked up on the collider's own object,
 * so a wall gives a hit with a null hitBox and a miss gives nullopt.
 */
#include "game/combat/weapon_hit_check.h"

#include "game/combat/hit_box.h"
#include "platform/engine/game_object.h"
#include "platform/engine/physics/collider.h"

namespace tavro::game {

std::optional<ShotHit> TraceShot(const glm::vec3& origin, const glm::vec3& direction, float distance,
                                 std::uint32_t mask) {
  engine::QueryOptions options;
  // Needed because HitBox::Awake turns the zones into triggers.
  options.includeTriggers = true;
  const std::optional<engine::RaycastHit> hit = engine::Physics::Raycast(origin, direction, distance, mask, options);
  if (!hit) return std::nullopt;
  ShotHit shot{*hit, nullptr};
  if (const engine::Collider* collider = hit->collider.Get())
    shot.hitBox = collider->gameObject().GetComponent<HitBox>();
  return shot;
}

}  // namespace tavro::game
