#pragma once

#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/event.h"

namespace tavro::engine {
class Collider;
class Device;
}  // namespace tavro::engine

namespace tavro::game {

// An explosion's area damage and push, once, when it starts. Damage falls off
// with the distance to each collider's bounds and reaches characters through
// their hit zones, so it passes the same rules and multipliers as a shot:
// each character takes one hit, at its zone nearest the centre.
// Copies that only show the explosion (isRemote) push but deal nothing.
class ExplosionDamage : public engine::Component {
 public:
  // The weapon text of explosion damage.
  static constexpr std::string_view kWeapon = "Explosion";

  float explosionRadius = 5.0f;
  float explosionPower = 10.0f;
  float explosionDamage = 100.0f;
  float explosionTimeout = 2.0f;
  bool isRemote = false;

  // Damage at distance d from the centre: full inside, none at the radius.
  [[nodiscard]] float DamageAt(float distance) const;

  // Every peer accepts explosion damage up to the largest explosion that
  // can exist in this device's scenes; each template or scene object that
  // carries one declares its damage here.
  static void Declare(engine::Device& device, float explosionDamage);
  // Registers the explosion ceiling with the device's damage ceiling.
  static void InstallCeiling(engine::Device& device);

 private:
  void Awake() override;
  void Start() override;
  void DamageCharacters(const glm::vec3& centre, const std::vector<engine::Collider*>& colliders);
};

}  // namespace tavro::game
