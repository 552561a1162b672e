/*
 * Applies an explosion's damage and push once, in Start, and keeps the limit of explosion damage
 * for the device. Awake declares the damage to a per-device record of the largest explosion, which
 * a DamageCeiling source reads whenever it is asked about a weapon text. Start gathers the
 * colliders in the radius, damages characters through their hit zones unless the copy is remote,
 * pushes bodies, and schedules the object's removal.
 */
#include "game/combat/explosion_damage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>

#include "game/combat/hit_box.h"
#include "game/match/damage_ceiling.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/physics/rigidbody.h"
#include "platform/engine/transform.h"

namespace tavro::game {
namespace {

constexpr float kUpwardsModifier = 3.0f;

// The largest explosion of the device's scenes and its ceiling source.
struct ExplosionCeiling {
  // Only ever grows; zero means no explosion has been declared yet.
  float largest = 0.0f;
  engine::Subscription source;
};

// A body hit or a head hit of the largest explosion; other texts are not explosions.
std::optional<int> CeilingFor(const ExplosionCeiling& ceiling, std::string_view weapon) {
  const std::string body(ExplosionDamage::kWeapon);
  if (ceiling.largest <= 0.0f) return std::nullopt;
  if (weapon == body) return HitBox::DamageAmount(ceiling.largest, HitBox::HitBoxType::body);
  // Head hits carry their own weapon text, so they get the limit with the head multiplier.
  if (weapon == body + " + Head") return HitBox::DamageAmount(ceiling.largest, HitBox::HitBoxType::head);
  return std::nullopt;
}

}  // namespace

// Linear falloff: with radius 5 and damage 100, a distance of 2 gives (1 - 0.4) * 100 = 60. The
// early return avoids dividing by a zero radius.
float ExplosionDamage::DamageAt(float distance) const {
  if (explosionRadius <= 0.0f) return 0.0f;
  return (1.0f - std::clamp(distance / explosionRadius, 0.0f, 1.0f)) * explosionDamage;
}

void ExplosionDamage::InstallCeiling(engine::Device& device) {
  // Repeated calls do nothing, so Declare can call this every time and a device gets a single
  // source.
  if (device.Find<ExplosionCeiling>() != nullptr) return;
  auto& ceiling = device.Emplace<ExplosionCeiling>();
  ceiling.source = DamageCeiling::Of(device).Add(
      [&ceiling](const PlayerNetworkController&, std::string_view weapon) { return CeilingFor(ceiling, weapon); });
}

void ExplosionDamage::Declare(engine::Device& device, float damage) {
  InstallCeiling(device);
  auto& ceiling = device.Get<ExplosionCeiling>();
  ceiling.largest = std::max(ceiling.largest, damage);
}

// Declares the value held at this moment; a larger one set afterwards needs its own Declare.
void ExplosionDamage::Awake() { Declare(device(), explosionDamage); }

// One hit per character, at its zone nearest the centre: a blast that covers
// the whole body counts once, with the multiplier of the part it reached first.
void ExplosionDamage::DamageCharacters(const glm::vec3& centre, const std::vector<engine::Collider*>& colliders) {
  struct Nearest {
    HitBox* zone;
    float distance;
  };
  std::vector<std::pair<PlayerNetworkController*, Nearest>> nearest;
  for (engine::Collider* collider : colliders) {
    HitBox* zone = collider->gameObject().GetComponentInParent<HitBox>(true);
    if (zone == nullptr || zone->Player() == nullptr) continue;
    const float distance = glm::distance(centre, collider->ClosestPointOnBounds(centre));
    auto known =
        std::find_if(nearest.begin(), nearest.end(), [zone](const auto& e) { return e.first == zone->Player(); });
    if (known == nearest.end()) {
      nearest.push_back({zone->Player(), {zone, distance}});
    } else if (distance < known->second.distance) {
      // Only a strictly nearer zone replaces the known one, so on a tie the first found stays.
      known->second = {zone, distance};
    }
  }
  const std::string weapon(kWeapon);
  // Damage waits until all colliders are compared. With the body at 1.5 and the head at 2, the
  // default explosion deals one body hit of 70 before the zone's multiplier.
  for (const auto& [character, hit] : nearest) hit.zone->ApplyDamage(DamageAt(hit.distance), weapon);
}

void ExplosionDamage::Start() {
  const glm::vec3 centre = transform().position();
  engine::QueryOptions everything;
  everything.includeTriggers = true;
  const auto colliders =
      engine::Physics::OverlapSphere(centre, explosionRadius, engine::layers::kEverything, everything);
  // isRemote is read only here, so it must be set before Start runs.
  if (!isRemote) DamageCharacters(centre, colliders);
  for (engine::Collider* collider : colliders) {
    if (engine::Rigidbody* body = collider->attachedRigidbody()) {
      body->AddExplosionForce(explosionPower, centre, explosionRadius, kUpwardsModifier);
    }
  }
  device().Destroy(gameObject(), explosionTimeout);
}

}  // namespace tavro::game
