/*
 * Moves a bullet by its own velocity and finds what it hits by raycast. Update advances newPos and
 * casts from oldPos towards it, then LateUpdate moves the transform there. The first hit sets
 * hasHit, which stops further casts, so OnHit runs at most once per bullet.
 */
#include "game/combat/bullet.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "game/combat/bullet_projectiles_controller.h"
#include "game/combat/hit_box.h"
#include "game/match/photon_event_object.h"
#include "game/match/realtime_access.h"
#include "platform/engine/content/map_scene.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/physics/rigidbody.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {

namespace {

// Fixed damage to event objects, independent of the bullet's own damage.
constexpr int kBulletEventObjectDamage = 24;

}  // namespace

// Until this is called doDamage keeps its default of false, and hit zones take nothing from the
// bullet.
void Bullet::SetupBullet(const std::string& weaponName, int bulletDamage) {
  weapon = weaponName;
  doDamage = true;
  damage = bulletDamage;
}

// Velocity is fixed here, so a later change of speed or rotation does not alter the flight. The
// object lives for life seconds whether or not it hits.
void Bullet::Start() {
  newPos = oldPos = transform().position();
  velocity = transform().forward() * static_cast<float>(speed);
  device().Destroy(gameObject(), life);
}

void Bullet::Update() {
  if (hasHit) return;
  newPos += velocity * engine::Time::deltaTime();
  const glm::vec3 step = newPos - oldPos;
  const float length = glm::length(step);
  // A frame with no movement has no direction, and the division by length below would fail.
  if (length <= 0.0f) return;
  engine::QueryOptions withTriggers;  // hit zones of remote characters are triggers
  withTriggers.includeTriggers = true;
  const auto hit = engine::Physics::Raycast(oldPos, step / length, length, engine::layers::kEverything, withTriggers);
  if (!hit || hit->collider.Get() == nullptr) return;
  // LateUpdate then puts the bullet at the point of impact instead of beyond it.
  newPos = hit->point;
  hasHit = true;
  OnHit(hit->point, hit->normal, hit->collider->gameObject());
}

void Bullet::OnHit(const glm::vec3& point, const glm::vec3& normal, engine::GameObject& target) {
  // Turns the up axis onto the surface normal, so marks and traps stand out from the surface.
  const glm::quat rotation = engine::FromToRotation(glm::vec3(0.0f, 1.0f, 0.0f), normal);
  if (auto* body = target.GetComponentInParent<engine::Rigidbody>()) {
    body->AddForce(transform().forward() * static_cast<float>(impactForce), engine::ForceMode::Impulse);
  }
  if (impactHoles) {
    if (std::find(impactObjects.begin(), impactObjects.end(), target.tag()) != impactObjects.end()) {
      if (auto* marks = BulletProjectilesController::Instance()) marks->TryCreateNewProjectile(point, rotation);
    }
    if (isTrap && target.CompareTag("Mine") && !trapObj.empty()) {
      if (auto* client = RealtimeOf(device())) client->Instantiate(trapObj, point, rotation);
    }
  }
  if (!target.CompareTag("Player") && !target.CompareTag("Trap") && doDamage) {
    if (auto* zone = target.GetComponent<HitBox>()) {
      hitBox = zone;
      zone->ApplyDamage(static_cast<float>(damage), weapon);
    }
  }
  // A bullet is a local object of the device that fired it, so only that
  // device takes the hit points; the break reaches everyone as one buffered event.
  if (target.CompareTag(engine::kEventObjectTag)) {
    if (auto* object = target.GetComponentInParent<PhotonEventObject>()) object->ApplyDamage(kBulletEventObjectDamage);
  }
}

void Bullet::LateUpdate() {
  // oldPos takes the position from before this move, so from the second frame on the ray covers
  // the previous step as well as the new one.
  oldPos = transform().position();
  transform().SetPosition(newPos);
}

}  // namespace tavro::game
