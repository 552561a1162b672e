/*
 * Holds the shape settings of colliders and passes changes on to the device's DevicePhysics.
 * OnEnable registers the collider there, which gives it an id; until then the setters only store
 * values, and registration reads them later. The WorldShape overrides turn local dimensions and a
 * world scale into the Shape that the physics world builds.
 */
#include "platform/engine/physics/collider.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/physics/device_physics.h"

namespace tavro::engine {
namespace {

// A zero scale would make a degenerate shape; keep a sliver instead.
constexpr float kMinScale = 1.0e-4f;

// Mirrored and flat scales stay usable: (-2, 0, 1) becomes (2, 0.0001, 1).
glm::vec3 Magnitudes(const glm::vec3& scale) { return glm::max(glm::abs(scale), glm::vec3(kMinScale)); }

void CheckDimension(const char* what, float value) {
  // The finite test is needed because NaN <= 0 is false and would pass the second test.
  if (!std::isfinite(value) || value <= 0.0f) {
    throw std::invalid_argument(std::string("collider ") + what + " must be positive, got " + std::to_string(value));
  }
}

}  // namespace

bool Bounds::Contains(const glm::vec3& point) const {
  return glm::all(glm::greaterThanEqual(point, min)) && glm::all(glm::lessThanEqual(point, max));
}

glm::vec3 Bounds::ClosestPoint(const glm::vec3& point) const { return glm::clamp(point, min, max); }

void Collider::SetIsTrigger(bool isTrigger) {
  if (isTrigger_ == isTrigger) return;
  isTrigger_ = isTrigger;
  if (id_) DevicePhysics::Of(device()).ChangeTrigger(*this);
}

void Collider::SetQueryOnly(bool queryOnly) {
  if (queryOnly_ == queryOnly) return;
  queryOnly_ = queryOnly;
  if (id_) DevicePhysics::Of(device()).ChangeQueryOnly(*this);
}

void Collider::SetCenter(const glm::vec3& center) {
  center_ = center;
  ShapeChanged();
}

Bounds Collider::bounds() const {
  if (!id_) {
    // Without an id there is no shape in the world to measure, so the box shrinks to a point.
    const glm::vec3 position = transform().position();
    return {position, position};
  }
  const auto [low, high] = DevicePhysics::Of(device()).world().ColliderBounds(*id_);
  return {low, high};
}

void Collider::ShapeChanged() {
  if (id_) DevicePhysics::Of(device()).Reshape(*this);
}

void Collider::OnEnable() { DevicePhysics::Of(device()).Register(*this); }

void Collider::OnDisable() {
  if (!id_) return;
  // Find is used instead of Of, so leaving does not create a physics service just to unregister
  // from it.
  if (DevicePhysics* physics = device().Find<DevicePhysics>()) physics->Unregister(*this);
}

void BoxCollider::SetSize(const glm::vec3& size) {
  // All three sides are checked before size_ is assigned, so a throw keeps the old size.
  CheckDimension("size x", size.x);
  CheckDimension("size y", size.y);
  CheckDimension("size z", size.z);
  size_ = size;
  ShapeChanged();
}

Shape BoxCollider::WorldShape(const glm::vec3& lossyScale) const { return BoxShape{size_ * Magnitudes(lossyScale)}; }

void SphereCollider::SetRadius(float radius) {
  CheckDimension("radius", radius);
  radius_ = radius;
  ShapeChanged();
}

Shape SphereCollider::WorldShape(const glm::vec3& lossyScale) const {
  const glm::vec3 scale = Magnitudes(lossyScale);
  // A sphere cannot stretch, so the largest axis wins: radius 0.5 at scale (1, 3, 2) gives 1.5.
  return SphereShape{radius_ * std::max({scale.x, scale.y, scale.z})};
}

void CapsuleCollider::SetRadius(float radius) {
  CheckDimension("radius", radius);
  radius_ = radius;
  ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
  CheckDimension("height", height);
  height_ = height;
  ShapeChanged();
}

void CapsuleCollider::SetDirection(Axis direction) {
  direction_ = direction;
  ShapeChanged();
}

Shape CapsuleCollider::WorldShape(const glm::vec3& lossyScale) const {
  const glm::vec3 scale = Magnitudes(lossyScale);
  const int axis = direction_ == Axis::X ? 0 : (direction_ == Axis::Y ? 1 : 2);
  // The two axes across the capsule, found by wrapping around: for Y (1) they are 2 and 0. Radius
  // 0.5 and height 2 along Y at scale (2, 3, 1) give radius 1 and height 6.
  const float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
  return CapsuleShape{radius_ * across, height_ * scale[axis], direction_};
}

}  // namespace tavro::engine
