/*
 * Runs rigid bodies, trigger tracking and shape queries on Bullet behind plain ids and glm types.
 * Impl holds two Bullet worlds: one is stepped, the other holds query-only colliders and is just
 * searched. A solid collider on a body becomes a child of that body's compound shape; the others
 * get a collision object of their own. Step moves bodies, lets their separate objects follow, then
 * compares trigger overlaps with the previous set and queues Enter and Exit events until
 * TakeTriggerEvents fetches them. Queries run one collector over both worlds, so the nearest hit
 * is the nearest of both.
 */
#include "platform/engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include <btBulletDynamicsCommon.h>

namespace tavro::engine {
namespace {

// Broadphase groups. Dynamic shares Bullet's default group so that plain Bullet
// callbacks (default group 1) see every collider.
constexpr int kDynamicGroup = 1;
// Each group is one bit, so that masks can combine them.
constexpr int kStaticGroup = 2;
constexpr int kKinematicGroup = 4;
constexpr int kStaticTriggerGroup = 8;
constexpr int kMovingTriggerGroup = 16;
constexpr int kEveryGroup = kDynamicGroup | kStaticGroup | kKinematicGroup | kStaticTriggerGroup | kMovingTriggerGroup;

// Which pairs Bullet should test: only those where something moves, and never
// static geometry against a static trigger.
int MaskOf(int group) {
  // The pair filter needs both masks to agree, so the table has to stay symmetric. The static mask
  // is 1 + 16 = 17 and leaves out kinematic bodies (4) and static triggers (8); the kinematic mask
  // is 1 + 8 + 16 = 25 and leaves out static geometry (2) and other kinematic bodies.
  switch (group) {
    case kDynamicGroup: return kEveryGroup;
    case kStaticGroup: return kDynamicGroup | kMovingTriggerGroup;
    case kKinematicGroup: return kDynamicGroup | kStaticTriggerGroup | kMovingTriggerGroup;
    case kStaticTriggerGroup: return kDynamicGroup | kKinematicGroup | kMovingTriggerGroup;
    // Moving triggers land here and pair with every group, static geometry included.
    default: return kEveryGroup;
  }
}

// Longest ray or sweep; Bullet needs a finite end point.
constexpr float kMaxQueryDistance = 1.0e6f;
constexpr float kDefaultBoxMargin = 0.04f;

// Stored as the user index of a Bullet object to tell what its user pointer is: Body means an
// Impl::Body, the other two an Impl::Collider. The casts in BodyOf, ColliderOf and Admits depend
// on index and pointer being set together.
enum class ObjectKind : int { StaticCollider = 0, Trigger = 1, Body = 2 };

btVector3 ToBt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
glm::vec3 ToGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
// Bullet takes w last and glm takes it first, so both conversions reorder the parts.
btQuaternion ToBt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
glm::quat ToGlm(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }
btTransform ToBt(const glm::vec3& position, const glm::quat& rotation) {
  return btTransform(ToBt(glm::normalize(rotation)), ToBt(position));
}

bool Positive(float value) { return std::isfinite(value) && value > 0.0f; }

// Builds the Bullet shape for colliders and queries alike, and throws on dimensions Bullet could
// not use. Each branch returns a convex shape, which AsConvex relies on; a new non-convex shape
// would break ShapeCast.
std::unique_ptr<btCollisionShape> MakeShape(const Shape& shape) {
  if (const auto* box = std::get_if<BoxShape>(&shape)) {
    if (!Positive(box->size.x) || !Positive(box->size.y) || !Positive(box->size.z)) {
      throw std::invalid_argument("box collider size must be positive, got (" + std::to_string(box->size.x) + ", " +
                                  std::to_string(box->size.y) + ", " + std::to_string(box->size.z) + ")");
    }
    // Bullet takes half extents. For size (2, 0.1, 2) the smallest half is 0.05, so the margin
    // becomes 0.0125 instead of 0.04.
    const glm::vec3 half = box->size * 0.5f;
    auto result = std::make_unique<btBoxShape>(ToBt(half));
    // The margin sits inside the box; keep it small for thin boxes.
    result->setMargin(std::min(kDefaultBoxMargin, 0.25f * std::min({half.x, half.y, half.z})));
    return result;
  }
  if (const auto* sphere = std::get_if<SphereShape>(&shape)) {
    if (!Positive(sphere->radius)) {
      throw std::invalid_argument("sphere collider radius must be positive, got " + std::to_string(sphere->radius));
    }
    return std::make_unique<btSphereShape>(sphere->radius);
  }
  const auto& capsule = std::get<CapsuleShape>(shape);
  if (!Positive(capsule.radius) || !std::isfinite(capsule.height)) {
    throw std::invalid_argument("capsule collider needs a positive radius and a finite height, got radius " +
                                std::to_string(capsule.radius) + " height " + std::to_string(capsule.height));
  }
  // Bullet's capsule height counts only the part between the cap centres. Height 2 with radius 0.5
  // leaves 1; height 0.5 with the same radius would leave -0.5, which is raised to 0 and gives a
  // sphere.
  const float cylinder = std::max(0.0f, capsule.height - 2.0f * capsule.radius);
  switch (capsule.direction) {
    case Axis::X: return std::make_unique<btCapsuleShapeX>(capsule.radius, cylinder);
    case Axis::Z: return std::make_unique<btCapsuleShapeZ>(capsule.radius, cylinder);
    case Axis::Y: break;
  }
  // Bullet's plain capsule already lies along Y.
  return std::make_unique<btCapsuleShape>(capsule.radius, cylinder);
}

void CheckLayer(std::uint32_t layer) {
  // The layer is used as a shift count in a 32-bit mask, where 32 or more would be undefined.
  if (layer >= 32) {
    throw std::invalid_argument("collider layer must be 0..31, got " + std::to_string(layer));
  }
}

void CheckMass(float mass) {
  if (!Positive(mass)) {
    throw std::invalid_argument("rigid body mass must be positive, got " + std::to_string(mass));
  }
}

float DampingFromDrag(float drag) {
  if (!std::isfinite(drag) || drag < 0.0f) {
    throw std::invalid_argument("drag must be zero or positive, got " + std::to_string(drag));
  }
  // Bullet multiplies velocity by (1 - damping) to the power of the step time, so this choice
  // makes it decay as exp(-drag * time). Drag 0 gives damping 0; drag 1 gives about 0.632, which
  // leaves some 37 percent of the speed after one second.
  return 1.0f - std::exp(-drag);
}

btConvexShape* AsConvex(btCollisionShape* shape) {
  // Every shape this world builds for a query is convex.
  return static_cast<btConvexShape*>(shape);
}

// Puts the smaller id in the upper 32 bits, so (7, 3) and (3, 7) share one key and a pair is
// tracked once whichever order Bullet reports it in. The trigger code splits the key the same way
// to get the ids back.
std::uint64_t PairKey(ColliderId a, ColliderId b) {
  if (a > b) std::swap(a, b);
  return (static_cast<std::uint64_t>(a) << 32) | b;
}

}  // namespace

struct PhysicsWorld::Impl {
  struct Body;

  // A collider is in one of two states: either `object` is set and it stands alone, or `object` is
  // null and it is a child of `body`. Position and rotation are relative to the body if there is
  // one, and in world space otherwise.
  struct Collider {
    ColliderId id = 0;
    Shape shapeDesc;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    std::uint32_t layer = 0;
    // The caller's own value, handed back unchanged in hits and trigger events.
    std::uint64_t owner = 0;
    bool isTrigger = false;
    bool queryOnly = false;
    Body* body = nullptr;
    // Bullet only borrows this pointer, so the shape must outlive the object or compound that uses
    // it. Being declared before `object`, it is destroyed after it.
    std::unique_ptr<btCollisionShape> shape;
    // Static colliders and triggers are objects of their own; the solid
    // colliders of a body are children of its compound shape.
    std::unique_ptr<btCollisionObject> object;
    // Equals the collider's position in the body's `children` and in the compound shape; -1 while
    // it stands alone.
    int childIndex = -1;
  };

  // Bullet objects and colliders hold plain pointers to a Body, so it lives on the heap and keeps
  // its address while the map changes.
  struct Body {
    BodyId id = 0;
    BodyType type = BodyType::Dynamic;
    float mass = 1.0f;
    bool useGravity = true;
    // Declared before `rigid`, which points to it, and so destroyed after it.
    std::unique_ptr<btDefaultMotionState> motion;
    std::unique_ptr<btRigidBody> rigid;
    std::unique_ptr<btCompoundShape> compound;
    // Stands in as the shape while the body has no solid colliders, because a rigid body needs
    // some shape.
    btEmptyShape empty;
    std::vector<Collider*> children;
    // Its triggers and query-only colliders: objects of their own that follow it.
    std::vector<Collider*> attached;
    // The layer bits of all solid children combined, which lets Admits turn a body down without
    // looking at each child.
    std::uint32_t layers = 0;
  };

  // Bullet's group and mask test, plus: a body's own colliders never pair.
  struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
      if ((a->m_collisionFilterGroup & b->m_collisionFilterMask) == 0 ||
          (b->m_collisionFilterGroup & a->m_collisionFilterMask) == 0) {
        return false;
      }
      // Two objects with no body both yield null and must still be allowed, hence the null test
      // before the comparison. A trigger on a body and the solid part of the same body yield the
      // same pointer and are refused.
      const Body* bodyA = BodyOf(static_cast<const btCollisionObject*>(a->m_clientObject));
      return bodyA == nullptr || bodyA != BodyOf(static_cast<const btCollisionObject*>(b->m_clientObject));
    }
  };

  static const Body* BodyOf(const btCollisionObject* object) {
    if (object->getUserIndex() == static_cast<int>(ObjectKind::Body)) {
      return static_cast<const Body*>(object->getUserPointer());
    }
    return static_cast<const Collider*>(object->getUserPointer())->body;
  }

  // Declared first: the broadphase keeps a pointer to it until the end.
  PairFilter pairFilter;
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  // Query-only colliders live in a world of their own that never looks for
  // pairs: moving one costs a tree update and nothing else.
  btDbvtBroadphase queryBroadphase;
  btCollisionWorld queryWorld{&dispatcher, &queryBroadphase, &configuration};

  std::unordered_map<ColliderId, std::unique_ptr<Collider>> colliders;
  std::unordered_map<BodyId, std::unique_ptr<Body>> bodies;
  // Ids count up from 1 and a removed one is not handed out again, so a stale id fails its lookup
  // instead of naming a newer collider.
  ColliderId nextColliderId = 1;
  BodyId nextBodyId = 1;

  // Trigger pairs currently overlapping, keyed by PairKey.
  std::set<std::uint64_t> inside;
  // Filled by ExitPairsOf and UpdateTriggerPairs, and kept across steps until TakeTriggerEvents
  // empties it.
  std::vector<TriggerEvent> events;

  Impl() {
    world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
    // Must be in place before the first object is added, or pairs within one body could be
    // created.
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&pairFilter);
    // With this flag the tree looks for pairs only when told to compute them, which happens in a
    // step; this world is not stepped.
    queryBroadphase.m_deferedcollide = true;
  }

  ~Impl() {
    // The maps are declared after the worlds and so are destroyed before them. Taking the objects
    // out here keeps both worlds from holding pointers to destroyed objects.
    for (auto& [id, collider] : colliders) {
      if (collider->object) WorldOf(*collider).removeCollisionObject(collider->object.get());
    }
    for (auto& [id, body] : bodies) world.removeRigidBody(body->rigid.get());
  }

  // Throws on an unknown id; most public methods use this lookup as their only check of the id.
  Collider& GetCollider(ColliderId id) const {
    const auto it = colliders.find(id);
    if (it == colliders.end()) throw std::out_of_range("unknown collider id " + std::to_string(id));
    return *it->second;
  }

  Body& GetBody(BodyId id) const {
    const auto it = bodies.find(id);
    if (it == bodies.end()) throw std::out_of_range("unknown rigid body id " + std::to_string(id));
    return *it->second;
  }

  // The collider a hit or contact on `object` refers to; `childIndex` picks
  // the child of a body's compound shape.
  static Collider* ColliderOf(const btCollisionObject* object, int childIndex) {
    if (object->getUserIndex() == static_cast<int>(ObjectKind::Body)) {
      auto* body = static_cast<Body*>(object->getUserPointer());
      // A body without solid colliders has nothing to report, and callers must handle the null.
      if (body->children.empty()) return nullptr;
      // An index that names no child, such as -1, falls back to the first child.
      if (childIndex < 0 || childIndex >= static_cast<int>(body->children.size())) {
        return body->children.front();
      }
      return body->children[static_cast<std::size_t>(childIndex)];
    }
    return static_cast<Collider*>(object->getUserPointer());
  }

  // Object-level filter shared by every query.
  static bool Admits(const btCollisionObject* object, std::uint32_t mask, const QueryOptions& options) {
    const auto kind = static_cast<ObjectKind>(object->getUserIndex());
    if (kind == ObjectKind::Body) {
      const auto* body = static_cast<const Body*>(object->getUserPointer());
      if (options.ignoreBody && *options.ignoreBody == body->id) return false;
      // Lets the body through if at least one child is on a wanted layer. The collectors test the
      // layer of the child that was hit, so with children on layers 3 and 5 and a mask for 5, a
      // hit on the layer 3 child is still dropped.
      return (body->layers & mask) != 0;
    }
    const auto* collider = static_cast<const Collider*>(object->getUserPointer());
    if (kind == ObjectKind::Trigger && !options.includeTriggers) return false;
    if (kind != ObjectKind::Trigger && options.onlyTriggers) return false;
    // Ignoring a body also ignores the triggers and query-only colliders attached to it.
    if (options.ignoreBody && collider->body && collider->body->id == *options.ignoreBody) {
      return false;
    }
    return ((1u << collider->layer) & mask) != 0;
  }

  // Applies to rays only; overlap tests and sweeps use the caller's mask as it is.
  static std::uint32_t RayMask(std::uint32_t mask, const QueryOptions& options) {
    if (options.includeIgnoreRaycastLayer) return mask;
    return mask & ~layers::Mask(layers::IgnoreRaycast);
  }

  btTransform ColliderWorldTransform(const Collider& collider) const {
    if (collider.object) return collider.object->getWorldTransform();
    // A child has no Bullet object of its own, so its world pose is worked out from the body's.
    return collider.body->rigid->getWorldTransform() * ToBt(collider.position, collider.rotation);
  }

  static int GroupOfBody(const Body& body) { return body.type == BodyType::Dynamic ? kDynamicGroup : kKinematicGroup; }

  // Triggers and query-only colliders are objects of their own, even on a body.
  static bool IsStandalone(const Collider& collider) {
    return collider.body == nullptr || collider.isTrigger || collider.queryOnly;
  }

  // Picks the world from the present flag, so an object must be removed before `queryOnly`
  // changes, or it would be looked for in the wrong world.
  btCollisionWorld& WorldOf(const Collider& collider) { return collider.queryOnly ? queryWorld : world; }
  // Queries skip the query-only world while it is empty.
  bool HasQueryOnly() const { return queryWorld.getNumCollisionObjects() > 0; }

  void AddObjectToWorld(Collider& collider) {
    if (collider.queryOnly) {
      // Default groups are enough here: no pairs are formed, and the collectors filter with Admits
      // instead of groups.
      queryWorld.addCollisionObject(collider.object.get());
      return;
    }
    // A trigger on a body gets group 16, one without a body 8, and plain static geometry 2. The
    // group is fixed on joining the world, so a change of role means removing and adding again.
    const int group = collider.isTrigger ? (collider.body ? kMovingTriggerGroup : kStaticTriggerGroup) : kStaticGroup;
    world.addCollisionObject(collider.object.get(), group, MaskOf(group));
  }

  void MakeStandaloneObject(Collider& collider) {
    collider.object = std::make_unique<btCollisionObject>();
    collider.object->setCollisionShape(collider.shape.get());
    // The collider is held by pointer in the map, so this address stays good until it is erased.
    collider.object->setUserPointer(&collider);
    if (collider.isTrigger || collider.queryOnly) {
      collider.object->setUserIndex(
          static_cast<int>(collider.isTrigger ? ObjectKind::Trigger : ObjectKind::StaticCollider));
      // Contacts are still found, which trigger events need, but they push nothing. The kinematic
      // flag marks an object that moves with its body.
      collider.object->setCollisionFlags(
          btCollisionObject::CF_NO_CONTACT_RESPONSE |
          (collider.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT));
      // Triggers stay awake so that pairs with sleeping bodies keep reporting.
      collider.object->setActivationState(DISABLE_DEACTIVATION);
    } else {
      collider.object->setUserIndex(static_cast<int>(ObjectKind::StaticCollider));
      collider.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
      // Bullet skips a pair when both sides are inactive, so static geometry costs nothing under a
      // sleeping body; an awake body is enough to have the pair tested.
      collider.object->setActivationState(ISLAND_SLEEPING);
    }
    // The pose is set before the object joins a world, since Bullet computes the bounding box on
    // joining.
    const btTransform local = ToBt(collider.position, collider.rotation);
    collider.object->setWorldTransform(collider.body ? collider.body->rigid->getWorldTransform() * local : local);
    AddObjectToWorld(collider);
  }

  void RemoveStandaloneObject(Collider& collider) {
    WorldOf(collider).removeCollisionObject(collider.object.get());
    collider.object.reset();
  }

  // Takes the collider out of the world, applies `change` to how it takes
  // part, and puts it back as a standalone object or a child of its body.
  template <class Change>
  void Rebuild(Collider& collider, Change change) {
    // Pairs of the old role end here. If the collider still overlaps in its new role, the next
    // step queues a fresh Enter.
    ExitPairsOf(collider.id);
    Body* body = collider.body;
    if (collider.object) {
      RemoveStandaloneObject(collider);
      if (body) std::erase(body->attached, &collider);
    } else {
      std::erase(body->children, &collider);
    }
    // Runs only once the collider is out, because WorldOf, IsStandalone and the choice of group
    // read the flags it changes.
    change();
    collider.childIndex = -1;
    if (IsStandalone(collider)) {
      MakeStandaloneObject(collider);
      if (body) body->attached.push_back(&collider);
    } else {
      // A collider that does not stand alone has a body by definition of IsStandalone, so no null
      // test is needed.
      body->children.push_back(&collider);
    }
    // Leaving or joining `children` shifts the indices, and the compound must match them again.
    if (body) RebuildBodyShape(*body);
  }

  void PlaceAttachedObjects(Body& body) {
    const btTransform& bodyTransform = body.rigid->getWorldTransform();
    for (Collider* object : body.attached) {
      // Bullet does not move these objects itself. Their bounding boxes must be refreshed too, or
      // queries and pair tests would keep searching the old place.
      object->object->setWorldTransform(bodyTransform * ToBt(object->position, object->rotation));
      WorldOf(*object).updateSingleAabb(object->object.get());
    }
  }

  btVector3 InertiaOf(const Body& body) const {
    // Zero inertia, together with zero mass, tells Bullet that contacts cannot turn the body.
    if (body.type != BodyType::Dynamic) return btVector3(0, 0, 0);
    if (body.children.empty()) {
      // A body without solid colliders behaves like a small solid ball.
      const float inertia = 0.4f * body.mass * 0.25f;
      // This is 0.4 * mass * radius squared for a radius of 0.5: mass 2 gives 0.2 on each axis.
      return btVector3(inertia, inertia, inertia);
    }
    btVector3 inertia(0, 0, 0);
    // Bullet estimates a compound's inertia from its bounding box, so it depends on where the
    // children sit as well as on their sizes.
    body.rigid->getCollisionShape()->calculateLocalInertia(body.mass, inertia);
    return inertia;
  }

  void ApplyMassProps(Body& body) {
    // A kinematic body gets mass 0 in Bullet, while `body.mass` keeps the set value for a later
    // switch to dynamic.
    const float mass = body.type == BodyType::Dynamic ? body.mass : 0.0f;
    body.rigid->setMassProps(mass, InertiaOf(body));
    // The world-space tensor is derived from the values just set and would otherwise be out of
    // date until Bullet next refreshes it.
    body.rigid->updateInertiaTensor();
  }

  // Rebuilds the body's compound shape from its solid colliders and resets
  // the pair caches that refer to child indices.
  void RebuildBodyShape(Body& body) {
    // This frees the old compound while the rigid body still points to it, so nothing may use the
    // body's shape before setCollisionShape below.
    body.compound = std::make_unique<btCompoundShape>();
    body.layers = 0;
    for (std::size_t i = 0; i < body.children.size(); ++i) {
      Collider* child = body.children[i];
      child->childIndex = static_cast<int>(i);
      body.compound->addChildShape(ToBt(child->position, child->rotation), child->shape.get());
      body.layers |= 1u << child->layer;
    }
    if (body.children.empty()) {
      body.rigid->setCollisionShape(&body.empty);
    } else {
      body.rigid->setCollisionShape(body.compound.get());
    }
    // Cached pairs hold contact data built for the old children and have to go. A body that is not
    // in the world has no proxy.
    if (btBroadphaseProxy* proxy = body.rigid->getBroadphaseHandle()) {
      broadphase.getOverlappingPairCache()->cleanProxyFromPairs(proxy, &dispatcher);
    }
    ApplyMassProps(body);
    world.updateSingleAabb(body.rigid.get());
    // A sleeping body would not react to its new shape, for example by falling after a supporting
    // collider is gone.
    body.rigid->activate(true);
  }

  void ConfigureBodyType(Body& body) {
    // Both flags are cleared first: Bullet marks a body with zero mass as static, and the former
    // type may have left the kinematic flag.
    int flags = body.rigid->getCollisionFlags() &
                ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (body.type == BodyType::Kinematic) {
      flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
      body.rigid->setCollisionFlags(flags);
      // A kinematic body has to stay awake, since Bullet reads its motion state only while it is
      // not asleep.
      body.rigid->forceActivationState(DISABLE_DEACTIVATION);
      body.rigid->setLinearVelocity(btVector3(0, 0, 0));
      body.rigid->setAngularVelocity(btVector3(0, 0, 0));
    } else {
      body.rigid->setCollisionFlags(flags);
      // The forced call is needed because the ordinary one is ignored once a body has been set to
      // DISABLE_DEACTIVATION.
      body.rigid->forceActivationState(ACTIVE_TAG);
      body.rigid->setDeactivationTime(0.0f);
    }
    ApplyMassProps(body);
  }

  void ApplyGravity(Body& body) {
    if (body.useGravity) {
      // Without the disable flag, later changes of world gravity reach the body as well; with it,
      // Bullet leaves the body's own zero gravity alone.
      body.rigid->setFlags(body.rigid->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
      body.rigid->setGravity(world.getGravity());
    } else {
      body.rigid->setFlags(body.rigid->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      body.rigid->setGravity(btVector3(0, 0, 0));
    }
  }

  void AddBodyToWorld(Body& body) {
    const int group = GroupOfBody(body);
    // The body's type and mass must be configured before this call, as Bullet sorts bodies into
    // static and moving ones when they are added.
    world.addRigidBody(body.rigid.get(), group, MaskOf(group));
    // Comes after addRigidBody, which itself assigns the world's gravity to bodies that have not
    // opted out.
    ApplyGravity(body);
  }

  // Queues an Exit for every tracked pair that involves `id`.
  void ExitPairsOf(ColliderId id) {
    for (auto it = inside.begin(); it != inside.end();) {
      const auto first = static_cast<ColliderId>(*it >> 32);
      const auto second = static_cast<ColliderId>(*it & 0xFFFFFFFFu);
      if (first == id || second == id) {
        // Looks up the owners of both colliders, so it must run while both are still in the map;
        // RemoveCollider erases its entry afterwards.
        events.push_back({TriggerPhase::Exit, first, GetCollider(first).owner, second, GetCollider(second).owner});
        it = inside.erase(it);
      } else {
        ++it;
      }
    }
  }

  void UpdateTriggerPairs() {
    // Collects the pairs that overlap after this step and compares them with `inside`: a pair only
    // in the old set gives an Exit, one only in the new set an Enter, and one in both gives
    // nothing.
    std::set<std::uint64_t> now;
    const int manifolds = dispatcher.getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
      const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
      const int points = manifold->getNumContacts();
      if (points == 0) continue;
      const btCollisionObject* a = manifold->getBody0();
      const btCollisionObject* b = manifold->getBody1();
      const int trigger = static_cast<int>(ObjectKind::Trigger);
      // Contacts between two solid objects are of no interest here.
      if (a->getUserIndex() != trigger && b->getUserIndex() != trigger) continue;
      const btManifoldPoint& firstPoint = manifold->getContactPoint(0);
      // The child index of the first point tells which of a body's solid colliders the contact
      // belongs to.
      const Collider* colliderA = ColliderOf(a, firstPoint.m_index0);
      const Collider* colliderB = ColliderOf(b, firstPoint.m_index1);
      if (colliderA == nullptr || colliderB == nullptr) continue;
      const std::uint64_t key = PairKey(colliderA->id, colliderB->id);
      // A new pair needs real overlap; a known pair stays while Bullet keeps
      // the contact, which spares a resting body flickering in and out.
      bool counts = inside.count(key) != 0;
      // Stops at the first point that really touches. At a distance of 0.01 a known pair stays
      // inside, while a new pair does not count yet.
      for (int p = 0; p < points && !counts; ++p) {
        counts = manifold->getContactPoint(p).getDistance() <= 0.0f;
      }
      if (counts) now.insert(key);
    }
    // Exits are queued before Enters. The lookups find their colliders, because removing one also
    // takes its pairs out of `inside`.
    for (const std::uint64_t key : inside) {
      if (now.count(key) == 0) {
        const auto first = static_cast<ColliderId>(key >> 32);
        const auto second = static_cast<ColliderId>(key & 0xFFFFFFFFu);
        events.push_back({TriggerPhase::Exit, first, GetCollider(first).owner, second, GetCollider(second).owner});
      }
    }
    for (const std::uint64_t key : now) {
      if (inside.count(key) == 0) {
        const auto first = static_cast<ColliderId>(key >> 32);
        const auto second = static_cast<ColliderId>(key & 0xFFFFFFFFu);
        events.push_back({TriggerPhase::Enter, first, GetCollider(first).owner, second, GetCollider(second).owner});
      }
    }
    inside = std::move(now);
  }

  PhysicsHit MakeHit(const Collider& collider, const btVector3& point, const btVector3& normal, float distance) const {
    return {collider.id, collider.owner, ToGlm(point), glm::normalize(ToGlm(normal)), distance};
  }

  // Collects ray hits that pass the layer, trigger and body filters; keeps only
  // the nearest one unless `keepAll`. Bullet's convex ray tests already skip a
  // collider that contains the ray's origin.
  struct RayCollector : btCollisionWorld::RayResultCallback {
    struct Hit {
      Collider* collider;
      // Position along the ray from 0 at its start to 1 at its end; callers multiply it by the ray
      // length.
      float fraction;
      btVector3 normal;
    };

    RayCollector(std::uint32_t layerMask, const QueryOptions& queryOptions, bool keepAllHits)
        : mask(layerMask), options(queryOptions), keepAll(keepAllHits) {}

    // Replaces Bullet's own group test, so groups and masks do not affect rays.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      return Admits(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, options);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
      // Bullet reports the child of a compound shape in the triangle index; other shapes come
      // without this info and give -1.
      const int child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
      Collider* collider = ColliderOf(result.m_collisionObject, child);
      if (collider == nullptr || ((1u << collider->layer) & mask) == 0) return m_closestHitFraction;
      btVector3 normal = result.m_hitNormalLocal;
      if (!normalInWorldSpace) {
        // A normal is a direction, so only the rotation is applied, not the position.
        normal = result.m_collisionObject->getWorldTransform().getBasis() * normal;
      }
      m_collisionObject = result.m_collisionObject;
      if (keepAll) {
        // The closest fraction stays untouched here, so Bullet goes on reporting hits that lie
        // farther away.
        hits.push_back({collider, result.m_hitFraction, normal});
      } else if (hits.empty() || result.m_hitFraction < hits.front().fraction) {
        hits.assign(1, {collider, result.m_hitFraction, normal});
        // Lowering the fraction lets Bullet skip whatever lies beyond this hit, also when the same
        // collector goes on to the second world.
        m_closestHitFraction = result.m_hitFraction;
      }
      return m_closestHitFraction;
    }

    std::uint32_t mask;
    // Held by reference, so a collector must not outlive the options it was given.
    const QueryOptions& options;
    bool keepAll;
    std::vector<Hit> hits;
  };

  struct ContactCollector : btCollisionWorld::ContactResultCallback {
    ContactCollector(const btCollisionObject* queryObject, std::uint32_t layerMask, const QueryOptions& queryOptions)
        : query(queryObject), mask(layerMask), options(queryOptions) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
      return Admits(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, options);
    }

    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int, int index0,
                             const btCollisionObjectWrapper* wrap1, int, int index1) override {
      // Bullet may report the two objects in either order, so index, point and normal are chosen
      // by which side the query shape is on.
      const bool queryIsFirst = wrap0->getCollisionObject() == query;
      const btCollisionObject* other = queryIsFirst ? wrap1->getCollisionObject() : wrap0->getCollisionObject();
      Collider* collider = ColliderOf(other, queryIsFirst ? index1 : index0);
      if (collider == nullptr || ((1u << collider->layer) & mask) == 0) return 0;
      // Admits passes bodies without looking at `onlyTriggers`, so their solid children are
      // dropped here.
      if (options.onlyTriggers && !collider->isTrigger) return 0;
      // Bullet also reports points that are close but still apart; a positive distance means no
      // touch.
      if (point.getDistance() > 0.0f) return 0;
      // The normal points from the second object to the first.
      const btVector3 normal = queryIsFirst ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
      const btVector3 onOther = queryIsFirst ? point.m_positionWorldOnB : point.m_positionWorldOnA;
      // The normal leads from the found collider towards the query shape, and the depth is
      // positive: a distance of -0.02 is stored as 0.02.
      contacts.push_back({collider->id, collider->owner, ToGlm(onOther), ToGlm(normal), -point.getDistance()});
      return 0;
    }

    const btCollisionObject* query;
    std::uint32_t mask;
    const QueryOptions& options;
    std::vector<ShapeContact> contacts;
  };

  struct SweepCollector : btCollisionWorld::ConvexResultCallback {
    SweepCollector(std::uint32_t layerMask, const QueryOptions& queryOptions)
        : mask(layerMask), options(queryOptions) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
      return Admits(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, options);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
      const int child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
      Collider* found = ColliderOf(result.m_hitCollisionObject, child);
      if (found == nullptr || ((1u << found->layer) & mask) == 0) return m_closestHitFraction;
      // The fraction carries over from the first world to the second, so a farther hit there
      // cannot replace a nearer one.
      if (result.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
      m_closestHitFraction = result.m_hitFraction;
      collider = found;
      // Despite the member's name, Bullet gives this point in world space, so it is not
      // transformed.
      point = result.m_hitPointLocal;
      normal = normalInWorldSpace
                   ? result.m_hitNormalLocal
                   : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
      return m_closestHitFraction;
    }

    std::uint32_t mask;
    const QueryOptions& options;
    Collider* collider = nullptr;
    btVector3 point{0, 0, 0};
    btVector3 normal{0, 1, 0};
  };
};

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::SetGravity(const glm::vec3& gravity) { impl_->world.setGravity(ToBt(gravity)); }

glm::vec3 PhysicsWorld::Gravity() const { return ToGlm(impl_->world.getGravity()); }

void PhysicsWorld::Step(float dt) {
  if (!Positive(dt)) throw std::invalid_argument("physics step must be positive, got " + std::to_string(dt));
  // With 0 substeps Bullet advances by exactly `dt` in one go, without splitting the time or
  // carrying a rest over. Keeping the step constant is up to the caller.
  impl_->world.stepSimulation(dt, 0);
  for (auto& [id, body] : impl_->bodies) {
    // Kinematic bodies are left out, because their attached objects are placed when SetBodyPose
    // moves them.
    if (body->type == BodyType::Dynamic && !body->attached.empty()) impl_->PlaceAttachedObjects(*body);
  }
  // Works on contacts found during the step, so an attached trigger was tested where it stood
  // before this step's movement; its new place counts from the next step on.
  impl_->UpdateTriggerPairs();
}

BodyId PhysicsWorld::AddBody(const BodyDesc& desc) {
  // Checked for kinematic bodies too, since the mass is kept for a later switch to dynamic.
  CheckMass(desc.mass);
  auto body = std::make_unique<Impl::Body>();
  body->id = impl_->nextBodyId++;
  body->type = desc.type;
  body->mass = desc.mass;
  body->useGravity = desc.useGravity;
  body->motion = std::make_unique<btDefaultMotionState>(ToBt(desc.position, desc.rotation));
  // Starts with zero mass and the empty shape; ConfigureBodyType sets the real mass, and colliders
  // added later bring the shape.
  btRigidBody::btRigidBodyConstructionInfo info(0.0f, body->motion.get(), &body->empty);
  body->rigid = std::make_unique<btRigidBody>(info);
  body->rigid->setUserPointer(body.get());
  body->rigid->setUserIndex(static_cast<int>(ObjectKind::Body));
  body->rigid->setDamping(DampingFromDrag(desc.drag), DampingFromDrag(desc.angularDrag));
  impl_->ConfigureBodyType(*body);
  impl_->AddBodyToWorld(*body);
  const BodyId id = body->id;
  impl_->bodies.emplace(id, std::move(body));
  return id;
}

void PhysicsWorld::RemoveBody(BodyId id) {
  Impl::Body& body = impl_->GetBody(id);
  // Colliders hold a plain pointer to their body, so the caller has to remove or move them first.
  if (!body.children.empty() || !body.attached.empty()) {
    throw std::logic_error("rigid body " + std::to_string(id) + " still has colliders attached");
  }
  impl_->world.removeRigidBody(body.rigid.get());
  impl_->bodies.erase(id);
}

void PhysicsWorld::SetBodyType(BodyId id, BodyType type) {
  Impl::Body& body = impl_->GetBody(id);
  if (body.type == type) return;
  // Group and mask are fixed when a body is added, so a new type means taking it out and putting
  // it back.
  impl_->world.removeRigidBody(body.rigid.get());
  body.type = type;
  impl_->ConfigureBodyType(body);
  impl_->AddBodyToWorld(body);
  for (Impl::Collider* object : body.attached) impl_->WorldOf(*object).updateSingleAabb(object->object.get());
}

BodyType PhysicsWorld::GetBodyType(BodyId id) const { return impl_->GetBody(id).type; }

void PhysicsWorld::SetBodyMass(BodyId id, float mass) {
  CheckMass(mass);
  Impl::Body& body = impl_->GetBody(id);
  body.mass = mass;
  impl_->ApplyMassProps(body);
}

float PhysicsWorld::BodyMass(BodyId id) const { return impl_->GetBody(id).mass; }

void PhysicsWorld::SetBodyUseGravity(BodyId id, bool useGravity) {
  Impl::Body& body = impl_->GetBody(id);
  body.useGravity = useGravity;
  impl_->ApplyGravity(body);
  // A sleeping body would otherwise hang where it is after its gravity is switched on.
  body.rigid->activate(true);
}

void PhysicsWorld::SetBodyDrag(BodyId id, float drag, float angularDrag) {
  impl_->GetBody(id).rigid->setDamping(DampingFromDrag(drag), DampingFromDrag(angularDrag));
}

void PhysicsWorld::SetBodyPose(BodyId id, const glm::vec3& position, const glm::quat& rotation) {
  Impl::Body& body = impl_->GetBody(id);
  const btTransform transform = ToBt(position, rotation);
  // The motion state is updated for both types, as Bullet would otherwise bring a kinematic body
  // back to the old pose at the next step.
  body.motion->setWorldTransform(transform);
  if (body.type == BodyType::Dynamic) {
    body.rigid->setWorldTransform(transform);
    // Bullet derives the motion state from the interpolation pose, so leaving that at the old
    // place would undo part of the jump.
    body.rigid->setInterpolationWorldTransform(transform);
    body.rigid->activate(true);
  } else {
    // Kinematic bodies take their pose from the motion state at the next
    // step; placing the object now keeps queries in between exact.
    body.rigid->setWorldTransform(transform);
  }
  impl_->world.updateSingleAabb(body.rigid.get());
  // Attached objects follow at once, so queries before the next step find them in the right place.
  impl_->PlaceAttachedObjects(body);
}

glm::vec3 PhysicsWorld::BodyPosition(BodyId id) const {
  return ToGlm(impl_->GetBody(id).rigid->getWorldTransform().getOrigin());
}

glm::quat PhysicsWorld::BodyRotation(BodyId id) const {
  return ToGlm(impl_->GetBody(id).rigid->getWorldTransform().getRotation());
}

glm::vec3 PhysicsWorld::BodyVelocity(BodyId id) const { return ToGlm(impl_->GetBody(id).rigid->getLinearVelocity()); }

void PhysicsWorld::SetBodyVelocity(BodyId id, const glm::vec3& velocity) {
  Impl::Body& body = impl_->GetBody(id);
  // Quietly ignored for kinematic bodies, though an unknown id still throws.
  if (body.type != BodyType::Dynamic) return;
  body.rigid->setLinearVelocity(ToBt(velocity));
  body.rigid->activate(true);
}

glm::vec3 PhysicsWorld::BodyAngularVelocity(BodyId id) const {
  return ToGlm(impl_->GetBody(id).rigid->getAngularVelocity());
}

void PhysicsWorld::SetBodyAngularVelocity(BodyId id, const glm::vec3& velocity) {
  Impl::Body& body = impl_->GetBody(id);
  if (body.type != BodyType::Dynamic) return;
  body.rigid->setAngularVelocity(ToBt(velocity));
  body.rigid->activate(true);
}

bool PhysicsWorld::IsBodySleeping(BodyId id) const {
  // A body that is merely about to fall asleep still counts as awake, and a kinematic body does
  // not sleep.
  return impl_->GetBody(id).rigid->getActivationState() == ISLAND_SLEEPING;
}

void PhysicsWorld::AddForce(BodyId id, const glm::vec3& force, ForceMode mode) {
  Impl::Body& body = impl_->GetBody(id);
  if (body.type != BodyType::Dynamic) return;
  const btVector3 value = ToBt(force);
  // With mass 2 and value 3, Force accelerates by 1.5 and Acceleration by 3 during the next step;
  // Impulse changes the velocity by 1.5 and VelocityChange by 3 at once. Multiplying by the mass
  // cancels Bullet's division by it.
  switch (mode) {
    case ForceMode::Force: body.rigid->applyCentralForce(value); break;
    case ForceMode::Acceleration: body.rigid->applyCentralForce(value * body.mass); break;
    case ForceMode::Impulse: body.rigid->applyCentralImpulse(value); break;
    case ForceMode::VelocityChange: body.rigid->applyCentralImpulse(value * body.mass); break;
  }
  body.rigid->activate(true);
}

void PhysicsWorld::AddExplosionForce(BodyId id, float force, const glm::vec3& center, float radius,
                                     float upwardsModifier, ForceMode mode) {
  Impl::Body& body = impl_->GetBody(id);
  if (body.type != BodyType::Dynamic) return;
  btVector3 low;
  btVector3 high;
  body.rigid->getAabb(low, high);
  // Distance is measured to the nearest point of the body's bounding box, so a centre inside the
  // box counts as 0 and gives full force.
  const glm::vec3 closest = glm::clamp(center, ToGlm(low), ToGlm(high));
  const float distance = glm::length(closest - center);
  float scale = 1.0f;
  // The force fades linearly: distance 1 at radius 4 leaves 0.75, and nothing happens from the
  // radius outwards. A radius of 0 or less means no fading.
  if (radius > 0.0f) {
    if (distance >= radius) return;
    scale = 1.0f - distance / radius;
  }
  const glm::vec3 bodyCenter = ToGlm(body.rigid->getCenterOfMassPosition());
  // Lowering the apparent centre tilts the push upwards without changing its strength. For a body
  // at (3, 0, 0), a centre at the origin and a modifier of 4, the direction is (3, 4, 0) / 5 =
  // (0.6, 0.8, 0).
  const glm::vec3 apparentCenter = center - glm::vec3(0.0f, upwardsModifier, 0.0f);
  glm::vec3 direction = bodyCenter - apparentCenter;
  const float length = glm::length(direction);
  // When both points coincide there is no direction to normalise, so the push goes straight up.
  direction = length > 1.0e-6f ? direction / length : glm::vec3(0.0f, 1.0f, 0.0f);
  AddForce(id, direction * (force * scale), mode);
}

ColliderId PhysicsWorld::AddCollider(const ColliderDesc& desc) {
  // Layer, body id and shape are checked before the collider enters the map, so a throw leaves the
  // world as it was apart from a skipped id.
  CheckLayer(desc.layer);
  Impl::Body* body = desc.body ? &impl_->GetBody(*desc.body) : nullptr;
  auto collider = std::make_unique<Impl::Collider>();
  collider->id = impl_->nextColliderId++;
  collider->shapeDesc = desc.shape;
  collider->shape = MakeShape(desc.shape);
  collider->position = desc.position;
  collider->rotation = glm::normalize(desc.rotation);
  collider->layer = desc.layer;
  collider->owner = desc.owner;
  collider->isTrigger = desc.isTrigger;
  collider->queryOnly = desc.queryOnly;
  collider->body = body;
  // Taken before the pointer moves into the map; the collider itself stays where it is, so the
  // reference remains valid.
  Impl::Collider& added = *collider;
  const ColliderId id = collider->id;
  impl_->colliders.emplace(id, std::move(collider));
  if (Impl::IsStandalone(added)) {
    impl_->MakeStandaloneObject(added);
    if (body) body->attached.push_back(&added);
  } else {
    body->children.push_back(&added);
    impl_->RebuildBodyShape(*body);
  }
  return id;
}

void PhysicsWorld::RemoveCollider(ColliderId id) {
  Impl::Collider& collider = impl_->GetCollider(id);
  // Must come first, as the Exit events still need this collider's owner.
  impl_->ExitPairsOf(id);
  if (collider.object) {
    impl_->RemoveStandaloneObject(collider);
    if (collider.body) std::erase(collider.body->attached, &collider);
  } else {
    std::erase(collider.body->children, &collider);
    impl_->RebuildBodyShape(*collider.body);
  }
  // Comes last, since the entry owns the shape and object that the steps above detach from Bullet.
  impl_->colliders.erase(id);
}

// The pose is relative to the body for a collider that has one, and in world space otherwise.
void PhysicsWorld::SetColliderPose(ColliderId id, const glm::vec3& position, const glm::quat& rotation) {
  Impl::Collider& collider = impl_->GetCollider(id);
  collider.position = position;
  collider.rotation = glm::normalize(rotation);
  if (collider.object) {
    const btTransform local = ToBt(position, collider.rotation);
    collider.object->setWorldTransform(collider.body ? collider.body->rigid->getWorldTransform() * local : local);
    impl_->WorldOf(collider).updateSingleAabb(collider.object.get());
  } else {
    // Moving a child keeps its index and the cached pairs, so no full rebuild is needed; the
    // inertia still depends on where the child sits and is computed again.
    collider.body->compound->updateChildTransform(collider.childIndex, ToBt(position, collider.rotation));
    impl_->ApplyMassProps(*collider.body);
    impl_->world.updateSingleAabb(collider.body->rigid.get());
  }
}

void PhysicsWorld::SetColliderShape(ColliderId id, const Shape& shape) {
  Impl::Collider& collider = impl_->GetCollider(id);
  // Built first, so an invalid shape throws while the old one is still in use.
  auto made = MakeShape(shape);
  collider.shapeDesc = shape;
  if (collider.object) {
    // The object is switched over before the assignment below frees the old shape.
    collider.object->setCollisionShape(made.get());
    collider.shape = std::move(made);
    btCollisionWorld& world = impl_->WorldOf(collider);
    // Cached contact data belongs to the old shape, which may even be of another kind, so Bullet
    // has to create it anew.
    world.getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(collider.object->getBroadphaseHandle(),
                                                                          &impl_->dispatcher);
    world.updateSingleAabb(collider.object.get());
  } else {
    // Frees the old child shape while the compound still refers to it, so the rebuild must follow
    // directly.
    collider.shape = std::move(made);
    impl_->RebuildBodyShape(*collider.body);
  }
}

void PhysicsWorld::SetColliderLayer(ColliderId id, std::uint32_t layer) {
  CheckLayer(layer);
  Impl::Collider& collider = impl_->GetCollider(id);
  collider.layer = layer;
  // Layers play no part in Bullet's groups, so nothing is added again. Only the combined bits of a
  // body need refreshing; a standalone collider is tested by its own layer.
  if (!collider.object) {
    collider.body->layers = 0;
    for (const Impl::Collider* child : collider.body->children) collider.body->layers |= 1u << child->layer;
  }
}

void PhysicsWorld::SetColliderTrigger(ColliderId id, bool isTrigger) {
  Impl::Collider& collider = impl_->GetCollider(id);
  if (collider.isTrigger == isTrigger) return;
  impl_->Rebuild(collider, [&] { collider.isTrigger = isTrigger; });
}

void PhysicsWorld::SetColliderQueryOnly(ColliderId id, bool queryOnly) {
  Impl::Collider& collider = impl_->GetCollider(id);
  if (collider.queryOnly == queryOnly) return;
  impl_->Rebuild(collider, [&] { collider.queryOnly = queryOnly; });
}

std::uint32_t PhysicsWorld::ColliderLayer(ColliderId id) const { return impl_->GetCollider(id).layer; }

std::uint64_t PhysicsWorld::ColliderOwner(ColliderId id) const { return impl_->GetCollider(id).owner; }

bool PhysicsWorld::IsTrigger(ColliderId id) const { return impl_->GetCollider(id).isTrigger; }

bool PhysicsWorld::IsQueryOnly(ColliderId id) const { return impl_->GetCollider(id).queryOnly; }

std::optional<BodyId> PhysicsWorld::ColliderBody(ColliderId id) const {
  const Impl::Collider& collider = impl_->GetCollider(id);
  if (collider.body == nullptr) return std::nullopt;
  return collider.body->id;
}

bool PhysicsWorld::HasCollider(ColliderId id) const { return impl_->colliders.count(id) != 0; }

bool PhysicsWorld::HasBody(BodyId id) const { return impl_->bodies.count(id) != 0; }

std::optional<PhysicsHit> PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                                std::uint32_t layerMask, const QueryOptions& options) const {
  const float length = glm::length(direction);
  // Written as negated comparisons so that NaN is rejected along with zero and negative values.
  if (!(length > 0.0f) || !(maxDistance > 0.0f)) return std::nullopt;
  const float distance = std::min(maxDistance, kMaxQueryDistance);
  const btVector3 from = ToBt(origin);
  // The direction may have any length: (0, 0, 2) with a maximum of 10 ends 10 units away, and a
  // hit at fraction 0.3 is reported at distance 3. An infinite maximum is cut to kMaxQueryDistance
  // above.
  const btVector3 to = ToBt(origin + direction / length * distance);
  Impl::RayCollector collector(Impl::RayMask(layerMask, options), options, false);
  impl_->world.rayTest(from, to, collector);
  // The second world gets the same collector, so it only replaces a hit that it can beat.
  if (impl_->HasQueryOnly()) impl_->queryWorld.rayTest(from, to, collector);
  if (collector.hits.empty()) return std::nullopt;
  const auto& hit = collector.hits.front();
  return impl_->MakeHit(*hit.collider, from.lerp(to, hit.fraction), hit.normal, hit.fraction * distance);
}

std::vector<PhysicsHit> PhysicsWorld::RaycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                                 std::uint32_t layerMask, const QueryOptions& options) const {
  std::vector<PhysicsHit> result;
  const float length = glm::length(direction);
  if (!(length > 0.0f) || !(maxDistance > 0.0f)) return result;
  const float distance = std::min(maxDistance, kMaxQueryDistance);
  const btVector3 from = ToBt(origin);
  const btVector3 to = ToBt(origin + direction / length * distance);
  Impl::RayCollector collector(Impl::RayMask(layerMask, options), options, true);
  impl_->world.rayTest(from, to, collector);
  if (impl_->HasQueryOnly()) impl_->queryWorld.rayTest(from, to, collector);
  // Hits from both worlds arrive unordered. Ties are broken by id, so equal distances give the
  // same order each time.
  std::sort(collector.hits.begin(), collector.hits.end(), [](const auto& a, const auto& b) {
    return a.fraction != b.fraction ? a.fraction < b.fraction : a.collider->id < b.collider->id;
  });
  for (const auto& hit : collector.hits) {
    result.push_back(impl_->MakeHit(*hit.collider, from.lerp(to, hit.fraction), hit.normal, hit.fraction * distance));
  }
  return result;
}

std::optional<PhysicsHit> PhysicsWorld::Linecast(const glm::vec3& start, const glm::vec3& end, std::uint32_t layerMask,
                                                 const QueryOptions& options) const {
  // A line of zero length has no direction and finds nothing.
  return Raycast(start, end - start, glm::length(end - start), layerMask, options);
}

std::vector<ShapeContact> PhysicsWorld::ShapeContacts(const Shape& shape, const glm::vec3& position,
                                                      const glm::quat& rotation, std::uint32_t layerMask,
                                                      const QueryOptions& options) const {
  const auto queryShape = MakeShape(shape);
  // A temporary object that is not added to either world, so the test leaves no trace in them. One
  // collider can yield several contacts, one for each touching point.
  btCollisionObject query;
  query.setCollisionShape(queryShape.get());
  query.setWorldTransform(ToBt(position, rotation));
  Impl::ContactCollector collector(&query, layerMask, options);
  impl_->world.contactTest(&query, collector);
  if (impl_->HasQueryOnly()) impl_->queryWorld.contactTest(&query, collector);
  return std::move(collector.contacts);
}

std::vector<ColliderId> PhysicsWorld::OverlapShape(const Shape& shape, const glm::vec3& position,
                                                   const glm::quat& rotation, std::uint32_t layerMask,
                                                   const QueryOptions& options) const {
  std::vector<ColliderId> ids;
  for (const ShapeContact& contact : ShapeContacts(shape, position, rotation, layerMask, options)) {
    ids.push_back(contact.collider);
  }
  // Contacts repeat a collider for each touching point: 5, 2, 5 becomes 2, 5.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::vector<ColliderId> PhysicsWorld::OverlapSphere(const glm::vec3& center, float radius, std::uint32_t layerMask,
                                                    const QueryOptions& options) const {
  // Rotation does not matter for a sphere, so the identity is passed. A radius of zero or less
  // throws in MakeShape.
  return OverlapShape(SphereShape{radius}, center, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), layerMask, options);
}

std::optional<PhysicsHit> PhysicsWorld::ShapeCast(const Shape& shape, const glm::vec3& position,
                                                  const glm::quat& rotation, const glm::vec3& direction,
                                                  float maxDistance, std::uint32_t layerMask,
                                                  const QueryOptions& options) const {
  const float length = glm::length(direction);
  if (!(length > 0.0f) || !(maxDistance > 0.0f)) return std::nullopt;
  const float distance = std::min(maxDistance, kMaxQueryDistance);
  const auto queryShape = MakeShape(shape);
  const btTransform from = ToBt(position, rotation);
  // Copied from the start and given a new origin only, so the shape does not turn during the
  // sweep.
  btTransform to = from;
  to.setOrigin(ToBt(position + direction / length * distance));
  Impl::SweepCollector collector(layerMask, options);
  impl_->world.convexSweepTest(AsConvex(queryShape.get()), from, to, collector, 0.0f);
  if (impl_->HasQueryOnly()) {
    // Starts from the fraction reached in the first world, so the nearer hit of the two remains.
    impl_->queryWorld.convexSweepTest(AsConvex(queryShape.get()), from, to, collector, 0.0f);
  }
  if (collector.collider == nullptr) return std::nullopt;
  return impl_->MakeHit(*collector.collider, collector.point, collector.normal,
                        collector.m_closestHitFraction * distance);
}

std::pair<glm::vec3, glm::vec3> PhysicsWorld::ColliderBounds(ColliderId id) const {
  const Impl::Collider& collider = impl_->GetCollider(id);
  btVector3 low;
  btVector3 high;
  // Measured from the collider's own shape, since Bullet's stored box is padded and, for a child,
  // covers the whole body.
  collider.shape->getAabb(impl_->ColliderWorldTransform(collider), low, high);
  return {ToGlm(low), ToGlm(high)};
}

std::vector<TriggerEvent> PhysicsWorld::TakeTriggerEvents() {
  std::vector<TriggerEvent> taken;
  // Swapping hands over the queue and leaves it empty, so each event is returned once.
  taken.swap(impl_->events);
  return taken;
}

}  // namespace tavro::engine
