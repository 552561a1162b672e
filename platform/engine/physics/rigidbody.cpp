/*
 * Holds a body's mass, drag, gravity and velocity settings on the component and mirrors them into
 * the device's physics world while the body is registered. The optional id_ decides which: while
 * it is empty, setters just store the value, and once it is set they also forward it. Settings are
 * read back from the fields, whereas velocities come from the world while an id exists. OnEnable
 * registers the body with DevicePhysics and OnDisable takes it out again.
 */
#include "platform/engine/physics/rigidbody.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/engine/device.h"
#include "platform/engine/physics/device_physics.h"

namespace tavro::engine {
namespace {

void CheckDrag(const char* what, float value) {
  if (!std::isfinite(value) || value < 0.0f) {
    throw std::invalid_argument(std::string("rigid body ") + what + " must be zero or positive, got " +
                                std::to_string(value));
  }
}

}  // namespace

void Rigidbody::SetMass(float mass) {
  // NaN compares false with everything, so mass <= 0 alone would let it through; isfinite catches
  // it, and infinity, before the field or the world changes.
  if (!std::isfinite(mass) || mass <= 0.0f) {
    throw std::invalid_argument("rigid body mass must be positive, got " + std::to_string(mass));
  }
  mass_ = mass;
  if (id_) DevicePhysics::Of(device()).world().SetBodyMass(*id_, mass);
}

void Rigidbody::SetIsKinematic(bool isKinematic) {
  isKinematic_ = isKinematic;
  if (id_) {
    DevicePhysics::Of(device()).world().SetBodyType(*id_, isKinematic ? BodyType::Kinematic : BodyType::Dynamic);
  }
}

void Rigidbody::SetUseGravity(bool useGravity) {
  useGravity_ = useGravity;
  if (id_) DevicePhysics::Of(device()).world().SetBodyUseGravity(*id_, useGravity);
}

void Rigidbody::SetDrag(float drag) {
  CheckDrag("drag", drag);
  // SetBodyDrag takes both drags at once, so the one that is not changing is passed along from its
  // field.
  if (id_) DevicePhysics::Of(device()).world().SetBodyDrag(*id_, drag, angularDrag_);
  drag_ = drag;
}

void Rigidbody::SetAngularDrag(float angularDrag) {
  CheckDrag("angular drag", angularDrag);
  if (id_) DevicePhysics::Of(device()).world().SetBodyDrag(*id_, drag_, angularDrag);
  angularDrag_ = angularDrag;
}

glm::vec3 Rigidbody::velocity() const {
  // The simulation changes the velocity without passing through SetVelocity, so a registered body
  // is asked for its live value.
  return id_ ? DevicePhysics::Of(device()).world().BodyVelocity(*id_) : velocity_;
}

void Rigidbody::SetVelocity(const glm::vec3& velocity) {
  velocity_ = velocity;
  if (id_) DevicePhysics::Of(device()).world().SetBodyVelocity(*id_, velocity);
}

glm::vec3 Rigidbody::angularVelocity() const {
  return id_ ? DevicePhysics::Of(device()).world().BodyAngularVelocity(*id_) : angularVelocity_;
}

void Rigidbody::SetAngularVelocity(const glm::vec3& velocity) {
  angularVelocity_ = velocity;
  if (id_) DevicePhysics::Of(device()).world().SetBodyAngularVelocity(*id_, velocity);
}

bool Rigidbody::IsSleeping() const { return id_ && DevicePhysics::Of(device()).world().IsBodySleeping(*id_); }

void Rigidbody::AddForce(const glm::vec3& force, ForceMode mode) {
  // Without an id the force is dropped, not kept for a later registration.
  if (id_) DevicePhysics::Of(device()).world().AddForce(*id_, force, mode);
}

void Rigidbody::AddExplosionForce(float explosionForce, const glm::vec3& explosionPosition, float explosionRadius,
                                  float upwardsModifier, ForceMode mode) {
  if (id_) {
    DevicePhysics::Of(device()).world().AddExplosionForce(*id_, explosionForce, explosionPosition, explosionRadius,
                                                          upwardsModifier, mode);
  }
}

void Rigidbody::OnEnable() { DevicePhysics::Of(device()).Register(*this); }

void Rigidbody::OnDisable() {
  if (!id_) return;
  if (DevicePhysics* physics = device().Find<DevicePhysics>()) physics->Unregister(*this);
}

}  // namespace tavro::engine
