/*
 * Watches a flying missile for its first contact and replaces it with an explosion. Start arms a
 * timer, and FixedUpdate turns the missile along its velocity and casts a line from its last
 * position to the current one, so a fast missile cannot skip a thin wall between two steps. A hit
 * is stored in contact and rotation; it calls Kill at once unless destroyDelay is set, in which
 * case the timer does.
 */
#include "game/combat/projectile.h"

#include <glm/geometric.hpp>

#include "game/combat/explosion_damage.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/physics/rigidbody.h"
#include "platform/engine/templates.h"
#include "platform/engine/transform.h"

namespace tavro::game {

void Projectile::Start() {
  lastPosition_ = transform().position();
  const float delay = destroyDelay > 0.0f ? destroyDelay : timeOut;
  // The timer holds a handle because the projectile may be gone before the delay ends.
  device().Delay(delay, [self = engine::Handle<Projectile>(this)] {
    if (auto* projectile = self.Get()) projectile->Kill();
  });
}

void Projectile::FixedUpdate() {
  if (killed_) return;
  const glm::vec3 position = transform().position();
  engine::Rigidbody* body = gameObject().GetComponent<engine::Rigidbody>();
  if (body != nullptr && glm::length(body->velocity()) > 0.0f) transform().SetForward(glm::normalize(body->velocity()));
  // The step swept since the last one stands for the contact the physics made.
  if (!contact && glm::distance(position, lastPosition_) > 0.0f) {
    engine::QueryOptions options;
    // Leaves out the missile's own body, which the swept line would otherwise meet.
    if (body != nullptr) options.ignoreBody = body->physicsId();
    if (const auto hit = engine::Physics::Linecast(lastPosition_, position, engine::layers::kEverything, options)) {
      contact = hit->point;
      rotation = engine::FromToRotation(glm::vec3(0.0f, 1.0f, 0.0f), hit->normal);
      if (destroyDelay <= 0.0f) Kill();
    }
  }
  lastPosition_ = position;
}

void Projectile::Kill() {
  if (killed_) return;
  // Set first, so the timer firing after a contact cannot make a second explosion.
  killed_ = true;
  if (!explosion.empty() && device().templates().Has(explosion)) {
    engine::GameObject& blast = device().Instantiate(explosion, transform().position(), rotation);
    if (auto* damage = blast.GetComponent<ExplosionDamage>()) damage->isRemote = isRemote;
  }
  while (gameObject().childCount() > 0) gameObject().GetChild(0).SetParent(nullptr);
  for (const auto& object : objectsToDestroy) {
    if (auto* target = object.Get()) device().Destroy(*target);
  }
  device().Destroy(gameObject());
}

}  // namespace tavro::game
