#pragma once

#include <cstdint>

#include <optional>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/physics/physics_world.h"

namespace tavro::engine {

class Rigidbody;
class DevicePhysics;

// An axis-aligned box in world space.
struct Bounds {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};

  [[nodiscard]] glm::vec3 center() const { return (min + max) * 0.5f; }
  [[nodiscard]] glm::vec3 size() const { return max - min; }
  [[nodiscard]] glm::vec3 extents() const { return (max - min) * 0.5f; }
  [[nodiscard]] bool Contains(const glm::vec3& point) const;
  [[nodiscard]] glm::vec3 ClosestPoint(const glm::vec3& point) const;
};

// A shape on its object, in the object's local space shifted by `center` and
// scaled by the object's world scale. It takes part in physics while it is
// enabled and its object active: it moves with the nearest Rigidbody on its
// object or a parent, and is static without one. A trigger reports contacts
// (see TriggerListener) instead of blocking.
class Collider : public Component {
 public:
  [[nodiscard]] bool isTrigger() const { return isTrigger_; }
  void SetIsTrigger(bool isTrigger);
  // A query-only collider blocks nothing and reports no contacts: only rays,
  // sweeps and overlap queries find it.
  [[nodiscard]] bool queryOnly() const { return queryOnly_; }
  void SetQueryOnly(bool queryOnly);
  [[nodiscard]] glm::vec3 center() const { return center_; }
  void SetCenter(const glm::vec3& center);

  // The body this collider moves with while in the physics world, else none.
  [[nodiscard]] Rigidbody* attachedRigidbody() const { return body_; }
  // World bounds while in the physics world; empty at the object's position otherwise.
  [[nodiscard]] Bounds bounds() const;
  [[nodiscard]] glm::vec3 ClosestPointOnBounds(const glm::vec3& point) const { return bounds().ClosestPoint(point); }
  [[nodiscard]] std::optional<ColliderId> physicsId() const { return id_; }

  // The shape scaled by the object's world scale.
  [[nodiscard]] virtual Shape WorldShape(const glm::vec3& lossyScale) const = 0;

 protected:
  // Subclasses call this when their dimensions change.
  void ShapeChanged();

 private:
  void OnEnable() override;
  void OnDisable() override;

  friend class DevicePhysics;

  glm::vec3 center_{0.0f};
  bool isTrigger_ = false;
  bool queryOnly_ = false;
  // Kept by DevicePhysics while registered.
  std::optional<ColliderId> id_;
  Rigidbody* body_ = nullptr;
  glm::vec3 syncedPosition_{0.0f};
  glm::quat syncedRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 syncedScale_{1.0f};
  int syncedLayer_ = 0;
  std::uint64_t syncedRevision_ = 0;  // the transform's world revision at the last sync
};

class BoxCollider : public Collider {
 public:
  [[nodiscard]] glm::vec3 size() const { return size_; }
  void SetSize(const glm::vec3& size);
  [[nodiscard]] Shape WorldShape(const glm::vec3& lossyScale) const override;

 private:
  glm::vec3 size_{1.0f};
};

class SphereCollider : public Collider {
 public:
  [[nodiscard]] float radius() const { return radius_; }
  void SetRadius(float radius);
  [[nodiscard]] Shape WorldShape(const glm::vec3& lossyScale) const override;

 private:
  float radius_ = 0.5f;
};

// `height` is the total length including the caps, along `direction`.
class CapsuleCollider : public Collider {
 public:
  [[nodiscard]] float radius() const { return radius_; }
  void SetRadius(float radius);
  [[nodiscard]] float height() const { return height_; }
  void SetHeight(float height);
  [[nodiscard]] Axis direction() const { return direction_; }
  void SetDirection(Axis direction);
  [[nodiscard]] Shape WorldShape(const glm::vec3& lossyScale) const override;

 private:
  float radius_ = 0.5f;
  float height_ = 2.0f;
  Axis direction_ = Axis::Y;
};

}  // namespace tavro::engine
