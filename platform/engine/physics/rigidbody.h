#pragma once

#include <optional>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/physics/physics_world.h"

namespace tavro::engine {

class DevicePhysics;

// Makes its object and the colliders below it (down to the next Rigidbody) one
// moving body. A dynamic body is moved by the simulation and writes its pose
// back to the transform after every fixed step; a kinematic one follows its
// transform. Forces wait for the next fixed step.
class Rigidbody : public Component {
 public:
  [[nodiscard]] float mass() const { return mass_; }
  // Throws std::invalid_argument unless positive.
  void SetMass(float mass);
  [[nodiscard]] bool isKinematic() const { return isKinematic_; }
  void SetIsKinematic(bool isKinematic);
  [[nodiscard]] bool useGravity() const { return useGravity_; }
  void SetUseGravity(bool useGravity);
  [[nodiscard]] float drag() const { return drag_; }
  void SetDrag(float drag);
  [[nodiscard]] float angularDrag() const { return angularDrag_; }
  void SetAngularDrag(float angularDrag);

  [[nodiscard]] glm::vec3 velocity() const;
  void SetVelocity(const glm::vec3& velocity);
  [[nodiscard]] glm::vec3 angularVelocity() const;
  void SetAngularVelocity(const glm::vec3& velocity);
  [[nodiscard]] bool IsSleeping() const;

  // Ignored while the body is kinematic or not in the physics world.
  void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
  void AddExplosionForce(float explosionForce, const glm::vec3& explosionPosition, float explosionRadius,
                         float upwardsModifier = 0.0f, ForceMode mode = ForceMode::Force);

  [[nodiscard]] std::optional<BodyId> physicsId() const { return id_; }

 private:
  void OnEnable() override;
  void OnDisable() override;

  friend class DevicePhysics;

  float mass_ = 1.0f;
  bool isKinematic_ = false;
  bool useGravity_ = true;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  glm::vec3 velocity_{0.0f};
  glm::vec3 angularVelocity_{0.0f};
  // Kept by DevicePhysics while registered.
  std::optional<BodyId> id_;
  glm::vec3 syncedPosition_{0.0f};
  glm::quat syncedRotation_{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace tavro::engine
