/*
 * Answers the static physics calls by passing them to the world of the current device and turning
 * the collider ids in the results into components. The device is looked up on each call, so
 * results depend on which one is current at that moment. Code that has just moved a transform must
 * call SyncTransforms before a query can see the move.
 */
#include "platform/engine/physics/physics.h"

#include "platform/engine/device.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/physics/device_physics.h"

namespace tavro::engine {
namespace {

// Of creates the physics on first use, so a query on a device without colliders searches an empty
// world instead of failing.
DevicePhysics& CurrentPhysics() { return DevicePhysics::Of(Device::Current()); }

// The hit carries an id; an id with no registered component gives an empty collider.
RaycastHit ToRaycastHit(const DevicePhysics& physics, const PhysicsHit& hit) {
  return {physics.ColliderById(hit.collider), hit.point, hit.normal, hit.distance};
}

std::optional<RaycastHit> ToRaycastHit(const DevicePhysics& physics, const std::optional<PhysicsHit>& hit) {
  if (!hit) return std::nullopt;
  return ToRaycastHit(physics, *hit);
}

}  // namespace

std::optional<RaycastHit> Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                           std::uint32_t layerMask, const QueryOptions& options) {
  const DevicePhysics& physics = CurrentPhysics();
  return ToRaycastHit(physics, physics.world().Raycast(origin, direction, maxDistance, layerMask, options));
}

std::vector<RaycastHit> Physics::RaycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                            std::uint32_t layerMask, const QueryOptions& options) {
  const DevicePhysics& physics = CurrentPhysics();
  std::vector<RaycastHit> hits;
  for (const PhysicsHit& hit : physics.world().RaycastAll(origin, direction, maxDistance, layerMask, options)) {
    // Keeps the world's order, which is nearest first.
    hits.push_back(ToRaycastHit(physics, hit));
  }
  return hits;
}

std::optional<RaycastHit> Physics::Linecast(const glm::vec3& start, const glm::vec3& end, std::uint32_t layerMask,
                                            const QueryOptions& options) {
  const DevicePhysics& physics = CurrentPhysics();
  return ToRaycastHit(physics, physics.world().Linecast(start, end, layerMask, options));
}

std::vector<Collider*> Physics::OverlapSphere(const glm::vec3& center, float radius, std::uint32_t layerMask,
                                              const QueryOptions& options) {
  const DevicePhysics& physics = CurrentPhysics();
  std::vector<Collider*> colliders;
  for (const ColliderId id : physics.world().OverlapSphere(center, radius, layerMask, options)) {
    // The world returns sorted ids without duplicates, so a collider touched at several points
    // appears once.
    colliders.push_back(physics.ColliderById(id));
  }
  return colliders;
}

glm::vec3 Physics::gravity() { return CurrentPhysics().world().Gravity(); }

void Physics::SetGravity(const glm::vec3& gravity) { CurrentPhysics().world().SetGravity(gravity); }

void Physics::SyncTransforms() { CurrentPhysics().SyncTransforms(); }

}  // namespace tavro::engine
