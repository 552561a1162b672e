/*
 * Keeps Collider and Rigidbody components in step with a PhysicsWorld. Registering a component
 * creates its counterpart in the world and stores the id and the last synced pose on the
 * component; later syncs send only what differs from that. Simulate pushes transforms in, steps
 * the world, writes moving dynamic bodies back and then delivers trigger events. Listeners run
 * game code that can come back into this class, so lists are copied or finished with before
 * listeners are called.
 */
#include "platform/engine/physics/device_physics.h"

#include <algorithm>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/physics/rigidbody.h"
#include "platform/engine/physics/trigger_listener.h"
#include "platform/engine/transform.h"

namespace tavro::engine {
namespace {

struct Pose {
  glm::vec3 position;
  glm::quat rotation;
};

Pose TransformPose(const Transform& transform) { return {transform.position(), transform.rotation()}; }

Pose ColliderWorldPose(const Collider& collider) {
  const Transform& transform = collider.transform();
  return {transform.TransformPoint(collider.center()), transform.rotation()};
}

// Expresses `child` in the frame of `parent`. With the parent at (1, 0, 0) turned 90 degrees about
// Y and the child at (1, 0, -1), the offset (0, 0, -1) turns back into (1, 0, 0).
Pose Relative(const Pose& parent, const Pose& child) {
  const glm::quat inverse = glm::inverse(parent.rotation);
  return {inverse * (child.position - parent.position), inverse * child.rotation};
}

// The pose a collider has in the world: relative to its body, or in world space.
Pose TargetPose(const Collider& collider) {
  const Pose world = ColliderWorldPose(collider);
  if (Rigidbody* body = collider.attachedRigidbody()) return Relative(TransformPose(body->transform()), world);
  return world;
}

}  // namespace

DevicePhysics::DevicePhysics(Device& device) : device_(device) {
  fixedStep_ = device_.AddSystem(SystemPhase::FixedStep, [this](float dt) { Simulate(dt); });
}

DevicePhysics::~DevicePhysics() {
  // Components that outlive the service simply leave a world that is gone.
  for (Collider* collider : colliders_) {
    // With no id, a later OnDisable of the collider returns at once instead of looking for this
    // service.
    collider->id_.reset();
    collider->body_ = nullptr;
  }
  for (Rigidbody* body : bodies_) body->id_.reset();
}

DevicePhysics& DevicePhysics::Of(Device& device) {
  if (DevicePhysics* existing = device.Find<DevicePhysics>()) return *existing;
  return device.Emplace<DevicePhysics>(device);
}

Collider* DevicePhysics::ColliderById(ColliderId id) const {
  const auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

Rigidbody* DevicePhysics::NearestBody(const Collider& collider) const {
  for (const GameObject* at = &collider.gameObject(); at != nullptr; at = at->parent()) {
    for (Rigidbody* body : at->GetComponents<Rigidbody>()) {
      // A body without an id is not in the world and is passed over, so the search goes on to the
      // next one up. Unregister relies on this.
      if (body->id_) return body;
    }
  }
  return nullptr;
}

void DevicePhysics::AddToWorld(Collider& collider) {
  Rigidbody* body = NearestBody(collider);
  // Set before TargetPose, which reads it to choose between a pose relative to the body and one in
  // world space.
  collider.body_ = body;
  const Pose pose = TargetPose(collider);
  ColliderDesc desc;
  desc.shape = collider.WorldShape(collider.transform().lossyScale());
  if (body) desc.body = *body->id_;
  desc.position = pose.position;
  desc.rotation = pose.rotation;
  desc.layer = static_cast<std::uint32_t>(collider.gameObject().layer());
  desc.isTrigger = collider.isTrigger_;
  desc.queryOnly = collider.queryOnly_;
  const ColliderId id = world_.AddCollider(desc);
  collider.id_ = id;
  // Recording what was just sent lets the next SyncCollider find nothing to do.
  collider.syncedPosition_ = pose.position;
  collider.syncedRotation_ = pose.rotation;
  collider.syncedScale_ = collider.transform().lossyScale();
  collider.syncedLayer_ = collider.gameObject().layer();
  collider.syncedRevision_ = collider.transform().WorldRevision();
  byId_[id] = &collider;
}

void DevicePhysics::RemoveFromWorld(Collider& collider) {
  const ColliderId id = *collider.id_;
  world_.RemoveCollider(id);
  // The contacts it ends are told while the collider still exists.
  DispatchTriggerEvents();
  // Dispatching resolves ids through this map, so the entry must outlast it; erased earlier, the
  // Exit events of this collider would find no component and be dropped.
  byId_.erase(id);
  collider.id_.reset();
  collider.body_ = nullptr;
}

void DevicePhysics::Register(Collider& collider) {
  if (collider.id_) return;
  AddToWorld(collider);
  colliders_.push_back(&collider);
}

void DevicePhysics::Unregister(Collider& collider) {
  if (!collider.id_) return;
  std::erase(colliders_, &collider);
  RemoveFromWorld(collider);
}

void DevicePhysics::Reshape(Collider& collider) {
  if (!collider.id_) return;
  collider.syncedScale_ = collider.transform().lossyScale();
  world_.SetColliderShape(*collider.id_, collider.WorldShape(collider.syncedScale_));
  const Pose pose = TargetPose(collider);
  // A changed center also arrives here, so the pose is sent along with the shape.
  world_.SetColliderPose(*collider.id_, pose.position, pose.rotation);
  collider.syncedPosition_ = pose.position;
  collider.syncedRotation_ = pose.rotation;
  collider.syncedRevision_ = collider.transform().WorldRevision();
}

void DevicePhysics::ChangeTrigger(Collider& collider) {
  if (!collider.id_) return;
  world_.SetColliderTrigger(*collider.id_, collider.isTrigger_);
  // Switching the role ends the collider's current trigger pairs, and their Exit events are told
  // now rather than after the next step.
  DispatchTriggerEvents();
}

void DevicePhysics::ChangeQueryOnly(Collider& collider) {
  if (!collider.id_) return;
  world_.SetColliderQueryOnly(*collider.id_, collider.queryOnly_);
  DispatchTriggerEvents();
}

void DevicePhysics::Register(Rigidbody& body) {
  if (body.id_) return;
  const Pose pose = TransformPose(body.transform());
  BodyDesc desc;
  desc.type = body.isKinematic_ ? BodyType::Kinematic : BodyType::Dynamic;
  desc.mass = body.mass_;
  desc.position = pose.position;
  desc.rotation = pose.rotation;
  desc.useGravity = body.useGravity_;
  desc.drag = body.drag_;
  desc.angularDrag = body.angularDrag_;
  body.id_ = world_.AddBody(desc);
  body.syncedPosition_ = pose.position;
  body.syncedRotation_ = pose.rotation;
  // A body starts at rest, so the velocities kept on the component are handed over separately. The
  // world ignores them for a kinematic body.
  world_.SetBodyVelocity(*body.id_, body.velocity_);
  world_.SetBodyAngularVelocity(*body.id_, body.angularVelocity_);
  bodies_.push_back(&body);
  // Colliders below it now move with it.
  const std::vector<Collider*> colliders = colliders_;
  // Walks a copy, since removing a collider calls listeners, which may enable or disable colliders
  // and so change colliders_.
  for (Collider* collider : colliders) {
    if (collider->id_ && NearestBody(*collider) != collider->body_) {
      // The body of a collider is fixed when it is added, so it is removed and added again, and
      // comes back with a new id.
      RemoveFromWorld(*collider);
      AddToWorld(*collider);
    }
  }
}

void DevicePhysics::Unregister(Rigidbody& body) {
  if (!body.id_) return;
  const BodyId id = *body.id_;
  // Saved while the body still exists, so that registering it again resumes the same motion.
  body.velocity_ = world_.BodyVelocity(id);
  body.angularVelocity_ = world_.BodyAngularVelocity(id);
  // Cleared before the colliders are added again; otherwise NearestBody would find this body once
  // more.
  body.id_.reset();
  std::erase(bodies_, &body);
  // Its colliders move on to the next body up, or become static.
  const std::vector<Collider*> colliders = colliders_;
  for (Collider* collider : colliders) {
    if (collider->id_ && collider->body_ == &body) {
      RemoveFromWorld(*collider);
      AddToWorld(*collider);
    }
  }
  // Last, because the world refuses to remove a body that still has colliders.
  world_.RemoveBody(id);
}

void DevicePhysics::SyncCollider(Collider& collider) {
  const ColliderId id = *collider.id_;
  // The layer is not part of the transform, so it is compared before the revision test can return.
  const int layer = collider.gameObject().layer();
  if (layer != collider.syncedLayer_) {
    world_.SetColliderLayer(id, static_cast<std::uint32_t>(layer));
    collider.syncedLayer_ = layer;
  }
  // Nothing in its transform's chain changed: pose and scale are as synced.
  const std::uint64_t revision = collider.transform().WorldRevision();
  if (revision == collider.syncedRevision_) return;
  collider.syncedRevision_ = revision;
  const glm::vec3 scale = collider.transform().lossyScale();
  if (scale != collider.syncedScale_) {
    world_.SetColliderShape(id, collider.WorldShape(scale));
    collider.syncedScale_ = scale;
  }
  const Pose pose = TargetPose(collider);
  // When a body moves with its colliders the revision changes, but the pose relative to the body
  // can stay the same; then nothing is sent.
  if (pose.position != collider.syncedPosition_ || pose.rotation != collider.syncedRotation_) {
    world_.SetColliderPose(id, pose.position, pose.rotation);
    collider.syncedPosition_ = pose.position;
    collider.syncedRotation_ = pose.rotation;
  }
}

void DevicePhysics::SyncTransforms() {
  // Bodies go first, because the world places a body's separate colliders on top of the body's
  // current pose.
  for (Rigidbody* body : bodies_) {
    const Pose pose = TransformPose(body->transform());
    if (pose.position != body->syncedPosition_ || pose.rotation != body->syncedRotation_) {
      world_.SetBodyPose(*body->id_, pose.position, pose.rotation);
      body->syncedPosition_ = pose.position;
      body->syncedRotation_ = pose.rotation;
    }
  }
  for (Collider* collider : colliders_) SyncCollider(*collider);
}

void DevicePhysics::Simulate(float dt) {
  SyncTransforms();
  world_.Step(dt);
  for (Rigidbody* body : bodies_) {
    const BodyId id = *body->id_;
    // A kinematic body is driven by its transform, and a sleeping one has not moved, so neither is
    // written back.
    if (body->isKinematic_ || world_.IsBodySleeping(id)) continue;
    Transform& transform = body->transform();
    transform.SetPositionAndRotation(world_.BodyPosition(id), world_.BodyRotation(id));
    // Remember what the transform reads back, so only a real move by game
    // code counts as a teleport at the next sync.
    body->syncedPosition_ = transform.position();
    body->syncedRotation_ = transform.rotation();
  }
  // Comes after the loop over bodies_, since listeners may add or remove bodies.
  DispatchTriggerEvents();
}

void DevicePhysics::DispatchTriggerEvents() {
  // The queue is emptied first, so events caused by a listener are handled by their own dispatch
  // and none is told twice.
  const std::vector<TriggerEvent> events = world_.TakeTriggerEvents();
  for (const TriggerEvent& event : events) {
    const Handle<Collider> first = ColliderById(event.first);
    const Handle<Collider> second = ColliderById(event.second);
    // Each event is told twice, once to the listeners on either object, with the other collider as
    // argument.
    for (const auto& [self, other] : {std::pair{first, second}, std::pair{second, first}}) {
      if (!self || !other) continue;
      // Listeners are gathered before the first call, because a callback may change the object's
      // component list. Both handles are then tested before each call, as an earlier callback may
      // have destroyed either one.
      std::vector<std::pair<Handle<Component>, TriggerListener*>> listeners;
      for (const auto& component : self->gameObject().components()) {
        if (auto* listener = dynamic_cast<TriggerListener*>(component.get())) {
          listeners.emplace_back(component.get(), listener);
        }
      }
      for (const auto& [alive, listener] : listeners) {
        if (!alive || !other) continue;
        if (event.phase == TriggerPhase::Enter) {
          listener->OnTriggerEnter(*other);
        } else {
          listener->OnTriggerExit(*other);
        }
      }
    }
  }
}

}  // namespace tavro::engine
