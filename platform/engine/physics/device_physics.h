#pragma once

#include <unordered_map>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/handle.h"
#include "platform/engine/physics/physics_world.h"

namespace tavro::engine {

class Collider;
class Device;
class Rigidbody;

// The physics of one device: its PhysicsWorld, the Collider and Rigidbody
// components in it, and the fixed-step system that moves them. Each fixed
// step copies moved transforms (and layers and scales) into the world,
// simulates, writes dynamic bodies back to their transforms and tells
// TriggerListeners about trigger contacts. Queries see the world as of the
// last fixed step or SyncTransforms.
class DevicePhysics {
 public:
  explicit DevicePhysics(Device& device);
  DevicePhysics(const DevicePhysics&) = delete;
  DevicePhysics& operator=(const DevicePhysics&) = delete;
  ~DevicePhysics();

  // The device's physics, created on first use.
  static DevicePhysics& Of(Device& device);

  [[nodiscard]] PhysicsWorld& world() { return world_; }
  [[nodiscard]] const PhysicsWorld& world() const { return world_; }

  // The component behind a collider id of this world, or none.
  [[nodiscard]] Collider* ColliderById(ColliderId id) const;

  // Copies transforms, layers and scales that changed into the world.
  void SyncTransforms();
  // One fixed step of `dt` seconds (run by the device's fixed-step system).
  void Simulate(float dt);

  // Called by the components when they enter or leave the world or change.
  void Register(Collider& collider);
  void Unregister(Collider& collider);
  void Reshape(Collider& collider);
  void ChangeTrigger(Collider& collider);
  void ChangeQueryOnly(Collider& collider);
  void Register(Rigidbody& body);
  void Unregister(Rigidbody& body);

 private:
  Rigidbody* NearestBody(const Collider& collider) const;
  void AddToWorld(Collider& collider);
  void RemoveFromWorld(Collider& collider);
  void SyncCollider(Collider& collider);
  void DispatchTriggerEvents();

  Device& device_;
  PhysicsWorld world_;
  std::vector<Collider*> colliders_;
  std::vector<Rigidbody*> bodies_;
  std::unordered_map<ColliderId, Collider*> byId_;
  Subscription fixedStep_;
};

}  // namespace tavro::engine
