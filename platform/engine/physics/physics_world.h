#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/layers.h"

namespace tavro::engine {

using ColliderId = std::uint32_t;
using BodyId = std::uint32_t;

enum class Axis { X, Y, Z };

// Full edge lengths of the box.
struct BoxShape {
  glm::vec3 size{1.0f};
};

struct SphereShape {
  float radius = 0.5f;
};

// `height` is the total length including both caps; a height below twice the
// radius gives a sphere.
struct CapsuleShape {
  float radius = 0.5f;
  float height = 2.0f;
  Axis direction = Axis::Y;
};

using Shape = std::variant<BoxShape, SphereShape, CapsuleShape>;

enum class BodyType { Kinematic, Dynamic };

enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };

struct BodyDesc {
  BodyType type = BodyType::Dynamic;
  float mass = 1.0f;
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  bool useGravity = true;
  // Share of velocity lost per second, as 1 - e^-drag.
  float drag = 0.0f;
  float angularDrag = 0.05f;
};

// A collider without a body is static and its pose is in world space; a
// collider on a body is posed relative to the body and moves with it.
struct ColliderDesc {
  Shape shape = BoxShape{};
  std::optional<BodyId> body;
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  std::uint32_t layer = 0;
  std::uint64_t owner = 0;
  bool isTrigger = false;
  // Blocks nothing and reports no contacts: only queries find it. Such
  // colliders never enter the simulation's pairing, so many of them (the hit
  // zones of every character) cost no contact tests each step.
  bool queryOnly = false;
};

struct QueryOptions {
  bool includeTriggers = false;
  // Overlap and contact queries only: nothing but triggers is tested, so a
  // search for trigger volumes costs no contacts with the walls and floor.
  bool onlyTriggers = false;
  // Rays only: without this, colliders on layers::IgnoreRaycast are never hit,
  // whatever the mask says.
  bool includeIgnoreRaycastLayer = false;
  // Colliders of this body are skipped (a character ignoring itself).
  std::optional<BodyId> ignoreBody;
};

struct PhysicsHit {
  ColliderId collider = 0;
  std::uint64_t owner = 0;
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  float distance = 0.0f;
};

// One point where a query shape overlaps a collider: `normal` points from the
// collider towards the query shape, `depth` is how far they interpenetrate.
struct ShapeContact {
  ColliderId collider = 0;
  std::uint64_t owner = 0;
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  float depth = 0.0f;
};

enum class TriggerPhase { Enter, Exit };

// A pair of colliders at least one of which is a trigger; `first` < `second`.
struct TriggerEvent {
  TriggerPhase phase = TriggerPhase::Enter;
  ColliderId first = 0;
  std::uint64_t firstOwner = 0;
  ColliderId second = 0;
  std::uint64_t secondOwner = 0;
};

// A Bullet dynamics world with colliders on 32 layers, rigid bodies, triggers
// and queries. Ids are never reused, so a stale id is reported, not mistaken.
//
// Trigger contacts are reported once per pair: one Enter when the pair starts
// to overlap, one Exit when it separates or when either collider is removed
// (removal queues the Exit at once). Events collect until TakeTriggerEvents.
// A pair is only tracked when at least one side moves (a body) or is a moving
// trigger; a static trigger never reports static colliders.
class PhysicsWorld {
 public:
  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  void SetGravity(const glm::vec3& gravity);
  glm::vec3 Gravity() const;

  // Advances the simulation by exactly one step of `dt` seconds.
  void Step(float dt);

  BodyId AddBody(const BodyDesc& desc);
  // The body's colliders must have been removed first.
  void RemoveBody(BodyId body);
  void SetBodyType(BodyId body, BodyType type);
  BodyType GetBodyType(BodyId body) const;
  void SetBodyMass(BodyId body, float mass);
  float BodyMass(BodyId body) const;
  void SetBodyUseGravity(BodyId body, bool useGravity);
  void SetBodyDrag(BodyId body, float drag, float angularDrag);
  // Kinematic bodies move there during the next step (pushing dynamic ones);
  // dynamic bodies are teleported.
  void SetBodyPose(BodyId body, const glm::vec3& position, const glm::quat& rotation);
  glm::vec3 BodyPosition(BodyId body) const;
  glm::quat BodyRotation(BodyId body) const;
  glm::vec3 BodyVelocity(BodyId body) const;
  void SetBodyVelocity(BodyId body, const glm::vec3& velocity);
  glm::vec3 BodyAngularVelocity(BodyId body) const;
  void SetBodyAngularVelocity(BodyId body, const glm::vec3& velocity);
  bool IsBodySleeping(BodyId body) const;
  // Forces act during the next step; kinematic bodies ignore them.
  void AddForce(BodyId body, const glm::vec3& force, ForceMode mode = ForceMode::Force);
  // A push away from `center` (lowered by `upwardsModifier` to lift the body),
  // fading linearly to nothing at `radius` measured to the closest point of
  // the body's bounds; a radius of 0 gives the full force at any distance.
  void AddExplosionForce(BodyId body, float force, const glm::vec3& center, float radius, float upwardsModifier = 0.0f,
                         ForceMode mode = ForceMode::Force);

  ColliderId AddCollider(const ColliderDesc& desc);
  void RemoveCollider(ColliderId collider);
  // World pose for static colliders, pose relative to the body otherwise.
  void SetColliderPose(ColliderId collider, const glm::vec3& position, const glm::quat& rotation);
  void SetColliderShape(ColliderId collider, const Shape& shape);
  void SetColliderLayer(ColliderId collider, std::uint32_t layer);
  void SetColliderTrigger(ColliderId collider, bool isTrigger);
  void SetColliderQueryOnly(ColliderId collider, bool queryOnly);
  std::uint32_t ColliderLayer(ColliderId collider) const;
  std::uint64_t ColliderOwner(ColliderId collider) const;
  bool IsTrigger(ColliderId collider) const;
  bool IsQueryOnly(ColliderId collider) const;
  std::optional<BodyId> ColliderBody(ColliderId collider) const;
  bool HasCollider(ColliderId collider) const;
  bool HasBody(BodyId body) const;

  // The nearest hit along the ray within `maxDistance`. A ray that starts
  // inside a collider does not hit that collider.
  std::optional<PhysicsHit> Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                    std::uint32_t layerMask = layers::kEverything,
                                    const QueryOptions& options = {}) const;
  // Every collider the ray enters, nearest first.
  std::vector<PhysicsHit> RaycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                     std::uint32_t layerMask = layers::kEverything,
                                     const QueryOptions& options = {}) const;
  std::optional<PhysicsHit> Linecast(const glm::vec3& start, const glm::vec3& end,
                                     std::uint32_t layerMask = layers::kEverything,
                                     const QueryOptions& options = {}) const;
  // Colliders touching the sphere, each once, in ascending id order.
  std::vector<ColliderId> OverlapSphere(const glm::vec3& center, float radius,
                                        std::uint32_t layerMask = layers::kEverything,
                                        const QueryOptions& options = {}) const;
  std::vector<ColliderId> OverlapShape(const Shape& shape, const glm::vec3& position, const glm::quat& rotation,
                                       std::uint32_t layerMask = layers::kEverything,
                                       const QueryOptions& options = {}) const;
  std::vector<ShapeContact> ShapeContacts(const Shape& shape, const glm::vec3& position, const glm::quat& rotation,
                                          std::uint32_t layerMask = layers::kEverything,
                                          const QueryOptions& options = {}) const;
  // Sweeps a box, sphere or capsule; the first collider it would touch.
  // A collider the shape already overlaps at the start may be reported at
  // distance 0 or missed: separate first (ShapeContacts) when that matters.
  std::optional<PhysicsHit> ShapeCast(const Shape& shape, const glm::vec3& position, const glm::quat& rotation,
                                      const glm::vec3& direction, float maxDistance,
                                      std::uint32_t layerMask = layers::kEverything,
                                      const QueryOptions& options = {}) const;

  // World-space bounds of a collider (its shape's box around its pose).
  std::pair<glm::vec3, glm::vec3> ColliderBounds(ColliderId collider) const;

  std::vector<TriggerEvent> TakeTriggerEvents();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavro::engine
