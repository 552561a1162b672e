/*
 * Tests PhysicsWorld directly, with no device or game objects: ray, overlap and shape queries,
 * body motion, trigger events and error reporting. Helpers add static boxes and balls and return
 * their ids, which the queries and events then report back. Motion needs Step calls, while queries
 * see added, moved or removed colliders straight away. Trigger events pile up inside the world
 * until TakeTriggerEvents collects them, so tests that follow contacts take them after each step.
 * Expected values are worked out from shape sizes and positions.
 */
#include "platform/engine/physics/physics_world.h"

#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace tavro::engine {
namespace {

constexpr float kPhysicsStep = 1.0f / 60.0f;
const glm::quat kIdentity{1.0f, 0.0f, 0.0f, 0.0f};

// Leaves desc.body unset, which makes the collider static. The size is the full edge length: a box
// of size 1 at x = 5 has its near face at 4.5.
ColliderId AddStaticBox(PhysicsWorld& world, glm::vec3 position, glm::vec3 size, std::uint32_t layer = 0,
                        bool trigger = false) {
  ColliderDesc desc;
  desc.shape = BoxShape{size};
  desc.position = position;
  desc.layer = layer;
  desc.isTrigger = trigger;
  return world.AddCollider(desc);
}

// Both ids are kept because motion is asked of the body, while queries and trigger events name the
// collider. The collider must also be removed before its body.
struct DynamicBall {
  BodyId body;
  ColliderId collider;
};

DynamicBall AddBall(PhysicsWorld& world, glm::vec3 position, float radius = 0.5f, BodyType type = BodyType::Dynamic) {
  BodyDesc body;
  body.type = type;
  body.position = position;
  // The body comes first because the collider refers to it by id; an unknown body id makes
  // AddCollider throw.
  const BodyId id = world.AddBody(body);
  ColliderDesc collider;
  collider.shape = SphereShape{radius};
  collider.body = id;
  return {id, world.AddCollider(collider)};
}

QueryOptions Including(bool triggers, bool ignoreRaycastLayer) {
  QueryOptions options;
  options.includeTriggers = triggers;
  options.includeIgnoreRaycastLayer = ignoreRaycastLayer;
  return options;
}

ColliderDesc Described(Shape shape, glm::vec3 position = glm::vec3(0), std::uint32_t layer = 0) {
  ColliderDesc desc;
  desc.shape = shape;
  desc.position = position;
  desc.layer = layer;
  return desc;
}

// Keeps the order of the hits, so comparing with an expected list also checks nearest-first
// sorting.
std::vector<ColliderId> Ids(const std::vector<PhysicsHit>& hits) {
  std::vector<ColliderId> ids;
  for (const auto& hit : hits) ids.push_back(hit.collider);
  return ids;
}

// Four unit boxes along +x: near (layer 0), trigger (layer 0), a box on the
// ignore-raycast layer, and far (layer 5).
class RayMaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    near_ = AddStaticBox(world_, {5, 0, 0}, glm::vec3(1), 0);
    trigger_ = AddStaticBox(world_, {8, 0, 0}, glm::vec3(1), 0, true);
    ignored_ = AddStaticBox(world_, {11, 0, 0}, glm::vec3(1), layers::IgnoreRaycast);
    far_ = AddStaticBox(world_, {14, 0, 0}, glm::vec3(1), 5);
  }

  PhysicsWorld world_;
  ColliderId near_ = 0, trigger_ = 0, ignored_ = 0, far_ = 0;
};

TEST_F(RayMaskTest, MasksTriggersAndIgnoreRaycastLayerSelectHitsNearestFirst) {
  struct Case {
    const char* name;
    std::uint32_t mask;
    QueryOptions options;
    std::vector<ColliderId> expected;
  };
  // The near faces are at 4.5, 7.5, 10.5 and 13.5, which sets the order of the expected lists.
  // Naming the ignore-raycast layer in the mask is not enough: the option must be set as well.
  const std::vector<Case> cases = {
      {"all layers skip triggers and layer 2", layers::kEverything, {}, {near_, far_}},
      {"triggers on request", layers::kEverything, Including(true, false), {near_, trigger_, far_}},
      {"layer 2 only when asked", layers::kEverything, Including(false, true), {near_, ignored_, far_}},
      {"mask naming layer 2 alone still skips it", layers::Mask(layers::IgnoreRaycast), {}, {}},
      {"layer 5 only", 1u << 5, {}, {far_}},
      {"layer 0 with triggers", 1u << 0, Including(true, false), {near_, trigger_}},
      {"empty mask", 0u, Including(true, true), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto all = world_.RaycastAll({0, 0, 0}, {1, 0, 0}, 100.0f, c.mask, c.options);
    EXPECT_EQ(Ids(all), c.expected);
    // Strictly less, since no two boxes share a face distance.
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].distance, all[i].distance);
    const auto first = world_.Raycast({0, 0, 0}, {1, 0, 0}, 100.0f, c.mask, c.options);
    // Stops here on a mismatch, so front() below is not called on an empty list. The single ray
    // must agree with the first entry of the full list.
    ASSERT_EQ(first.has_value(), !c.expected.empty());
    if (first) {
      EXPECT_EQ(first->collider, c.expected.front());
    }
  }
}

TEST_F(RayMaskTest, RangeDirectionAndLinecastLimits) {
  // The near face is at 4.5, out of reach of a ray of length 4.
  EXPECT_FALSE(world_.Raycast({0, 0, 0}, {1, 0, 0}, 4.0f).has_value());
  EXPECT_FALSE(world_.Raycast({0, 0, 0}, {-1, 0, 0}, 100.0f).has_value());
  // A zero direction counts as a miss, not an error.
  EXPECT_FALSE(world_.Raycast({0, 0, 0}, {0, 0, 0}, 100.0f).has_value());
  const auto unnormalised = world_.Raycast({0, 0, 0}, {10, 0, 0}, 4.6f);
  ASSERT_TRUE(unnormalised);
  // Range and distance are in world units whatever the direction's length. Without normalising, a
  // direction of length 10 would report 0.45.
  EXPECT_NEAR(unnormalised->distance, 4.5f, 1e-3f);
  EXPECT_FALSE(world_.Linecast({0, 0, 0}, {4.4f, 0, 0}).has_value());
  const auto line = world_.Linecast({20, 0, 0}, {0, 0, 0});
  ASSERT_TRUE(line);
  EXPECT_EQ(line->collider, far_);
  // Cast backwards from x = 20, the line meets the far box at 14 + 0.5 = 14.5, which is 5.5 away.
  EXPECT_NEAR(line->distance, 5.5f, 1e-3f);
}

TEST_F(RayMaskTest, RayStartingInsideAColliderSkipsItAndHitsTheNext) {
  // The origin is the centre of the near box. The trigger and the ignore-raycast box are passed
  // over by default, so the far box is next.
  const auto hit = world_.Raycast({5, 0, 0}, {1, 0, 0}, 100.0f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, far_);
  EXPECT_EQ(Ids(world_.RaycastAll({5, 0, 0}, {1, 0, 0}, 100.0f)), std::vector<ColliderId>{far_});
}

TEST(PhysicsWorldRay, HitPointNormalAndDistancePerShape) {
  struct Case {
    const char* name;
    Shape shape;
    glm::quat rotation;
    glm::vec3 origin;
    glm::vec3 direction;
    glm::vec3 point;
    glm::vec3 normal;
    float distance;
  };
  // Stands the 4 x 1 x 1 box on end, so its top is at y = 2 and a ray from y = 6 travels 4.
  const glm::quat quarterTurnZ = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
  // A capsule's second number is its full height with both caps: radius 0.5 and height 2 span y
  // from -1 to 1, so the ray from y = 5 stops after 4. The one along x with height 3 ends at x =
  // 1.5.
  const std::vector<Case> cases = {
      {"box top face", BoxShape{{2, 1, 2}}, kIdentity, {0.3f, 5, 0}, {0, -1, 0}, {0.3f, 0.5f, 0}, {0, 1, 0}, 4.5f},
      {"box side face", BoxShape{{2, 1, 2}}, kIdentity, {-6, 0, 0.2f}, {1, 0, 0}, {-1, 0, 0.2f}, {-1, 0, 0}, 5.0f},
      {"rotated box", BoxShape{{4, 1, 1}}, quarterTurnZ, {0, 6, 0}, {0, -1, 0}, {0, 2, 0}, {0, 1, 0}, 4.0f},
      {"sphere", SphereShape{1.5f}, kIdentity, {0, 0, -10}, {0, 0, 1}, {0, 0, -1.5f}, {0, 0, -1}, 8.5f},
      {"capsule side",
       CapsuleShape{0.5f, 2.0f, Axis::Y},
       kIdentity,
       {-5, 0.3f, 0},
       {1, 0, 0},
       {-0.5f, 0.3f, 0},
       {-1, 0, 0},
       4.5f},
      {"capsule cap", CapsuleShape{0.5f, 2.0f, Axis::Y}, kIdentity, {0, 5, 0}, {0, -1, 0}, {0, 1, 0}, {0, 1, 0}, 4.0f},
      {"capsule along x",
       CapsuleShape{0.5f, 3.0f, Axis::X},
       kIdentity,
       {6, 0, 0},
       {-1, 0, 0},
       {1.5f, 0, 0},
       {1, 0, 0},
       4.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case keeps earlier shapes out of the ray's way.
    PhysicsWorld world;
    ColliderDesc desc;
    desc.shape = c.shape;
    desc.rotation = c.rotation;
    // The owner is a value chosen by the caller that comes back unchanged in the hit.
    desc.owner = 77;
    const ColliderId id = world.AddCollider(desc);
    const auto hit = world.Raycast(c.origin, c.direction, 100.0f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, id);
    EXPECT_EQ(hit->owner, 77u);
    EXPECT_NEAR(hit->distance, c.distance, 2e-3f);
    EXPECT_NEAR(glm::length(hit->point - c.point), 0.0f, 2e-3f);
    // The dot product of two unit vectors is 1 when they point the same way, so this compares
    // directions with one tolerance.
    EXPECT_NEAR(glm::dot(hit->normal, c.normal), 1.0f, 1e-3f);
  }
}

TEST(PhysicsWorldRay, RaysTellTheCollidersOfOneBodyApart) {
  PhysicsWorld world;
  BodyDesc bodyDesc;
  bodyDesc.type = BodyType::Kinematic;
  bodyDesc.position = {0, 0, 10};
  const BodyId body = world.AddBody(bodyDesc);
  ColliderDesc head;
  head.shape = SphereShape{0.3f};
  // With a body set, the position is relative to that body, so the head's centre is at (0, 1.6,
  // 10) in the world.
  head.position = {0, 1.6f, 0};
  head.body = body;
  head.layer = 9;
  ColliderDesc torso;
  torso.shape = BoxShape{{0.6f, 1.0f, 0.4f}};
  torso.position = {0, 0.8f, 0};
  torso.body = body;
  torso.layer = 10;
  const ColliderId headId = world.AddCollider(head);
  const ColliderId torsoId = world.AddCollider(torso);

  // The head spans y from 1.3 to 1.9 and the torso from 0.3 to 1.3, so a ray at 1.6 can meet only
  // the head and one at 0.8 only the torso.
  const auto headHit = world.Raycast({0, 1.6f, 0}, {0, 0, 1}, 100.0f);
  ASSERT_TRUE(headHit);
  EXPECT_EQ(headHit->collider, headId);
  const auto torsoHit = world.Raycast({0, 0.8f, 0}, {0, 0, 1}, 100.0f);
  ASSERT_TRUE(torsoHit);
  EXPECT_EQ(torsoHit->collider, torsoId);
  // A mask naming only the torso's layer passes over the head on the same body.
  EXPECT_EQ(Ids(world.RaycastAll({0, 5, 10}, {0, -1, 0}, 100.0f, 1u << 10)), std::vector<ColliderId>{torsoId});
  // From above, the head's top at 1.9 comes before the torso's at 1.3.
  EXPECT_EQ(Ids(world.RaycastAll({0, 5, 10}, {0, -1, 0}, 100.0f)), (std::vector<ColliderId>{headId, torsoId}));

  // Both colliders follow the body at once; no step is needed before the next ray.
  world.SetBodyPose(body, {3, 0, 10}, kIdentity);
  const auto moved = world.Raycast({3, 1.6f, 0}, {0, 0, 1}, 100.0f);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->collider, headId);
  QueryOptions ignoreSelf;
  ignoreSelf.ignoreBody = body;
  // Ignoring the body drops all its colliders, and nothing else is in this world.
  EXPECT_FALSE(world.Raycast({3, 1.6f, 0}, {0, 0, 1}, 100.0f, layers::kEverything, ignoreSelf).has_value());

  world.RemoveCollider(headId);
  const auto afterRemoval = world.Raycast({3, 5, 10}, {0, -1, 0}, 100.0f);
  ASSERT_TRUE(afterRemoval);
  EXPECT_EQ(afterRemoval->collider, torsoId);
}

TEST(PhysicsWorldBodies, DynamicBodyFallsUnderGravityAndRestsOnStaticBox) {
  PhysicsWorld world;
  AddStaticBox(world, {0, -0.5f, 0}, {20, 1, 20});
  const DynamicBall ball = AddBall(world, {0, 10, 0});

  for (int i = 0; i < 60; ++i) world.Step(kPhysicsStep);
  // One second of free fall from rest: about half of g.
  EXPECT_NEAR(world.BodyPosition(ball.body).y, 10.0f - 0.5f * 9.81f, 0.1f);
  // After 60 steps of 1/60 s the speed is g times 1 s. The position check above is looser because
  // stepping can differ from the exact curve by about 9.81 / 120 = 0.08 over that second.
  EXPECT_NEAR(world.BodyVelocity(ball.body).y, -9.81f, 0.05f);

  for (int i = 0; i < 300; ++i) world.Step(kPhysicsStep);
  // The floor's top is at y = 0, so the centre rests one radius above it.
  EXPECT_NEAR(world.BodyPosition(ball.body).y, 0.5f, 0.03f);
  EXPECT_NEAR(glm::length(world.BodyVelocity(ball.body)), 0.0f, 0.05f);
}

TEST(PhysicsWorldBodies, GravityKinematicAndForceModes) {
  PhysicsWorld world;
  const DynamicBall floating = AddBall(world, {0, 0, 0});
  world.SetBodyUseGravity(floating.body, false);
  const DynamicBall kinematic = AddBall(world, {5, 0, 0}, 0.5f, BodyType::Kinematic);
  // The mass must be set before the impulse, which is divided by it: 4 on 2 kg gives 2 m/s.
  world.SetBodyMass(floating.body, 2.0f);

  world.AddForce(floating.body, {0, 0, 4}, ForceMode::Impulse);
  world.AddForce(kinematic.body, {0, 0, 4}, ForceMode::Impulse);
  world.Step(kPhysicsStep);
  EXPECT_NEAR(world.BodyVelocity(floating.body).z, 2.0f, 1e-4f);
  EXPECT_NEAR(world.BodyVelocity(floating.body).y, 0.0f, 1e-6f);
  // The kinematic ball takes neither the impulse nor gravity, so its position is exactly
  // unchanged.
  EXPECT_EQ(world.BodyPosition(kinematic.body), glm::vec3(5, 0, 0));

  world.AddForce(floating.body, {1, 0, 0}, ForceMode::VelocityChange);
  world.Step(kPhysicsStep);
  // A velocity change ignores mass: 1 gives 1 m/s although the body weighs 2 kg.
  EXPECT_NEAR(world.BodyVelocity(floating.body).x, 1.0f, 1e-4f);
  // A force acts for one step only: 60 N on 2 kg for 1/60 s.
  world.AddForce(floating.body, {0, 60, 0}, ForceMode::Force);
  world.Step(kPhysicsStep);
  world.Step(kPhysicsStep);
  // 60 / 2 / 60 = 0.5 m/s. Had the force acted in the second step as well, this would be 1.0.
  EXPECT_NEAR(world.BodyVelocity(floating.body).y, 0.5f, 1e-3f);

  world.SetBodyType(kinematic.body, BodyType::Dynamic);
  for (int i = 0; i < 30; ++i) world.Step(kPhysicsStep);
  // Once dynamic, the ball falls about 1.2 in half a second.
  EXPECT_LT(world.BodyPosition(kinematic.body).y, -1.0f);
}

TEST(PhysicsWorldBodies, ExplosionPushesAwayFadesWithDistanceAndLifts) {
  struct Case {
    const char* name;
    glm::vec3 bodyPosition;
    float radius;
    float upwards;
    bool pushed;
  };
  // Reach is measured to the ball's bounds, not its centre. At x = 5.4 the nearest point is 4.9
  // away and inside the radius of 5; at x = 6 it is 5.5 away and outside.
  const std::vector<Case> cases = {
      {"beside the centre", {2, 0, 0}, 5.0f, 0.0f, true},
      {"bounds touch the radius", {5.4f, 0, 0}, 5.0f, 0.0f, true},
      {"beyond the radius", {6, 0, 0}, 5.0f, 0.0f, false},
      {"radius zero reaches everywhere", {50, 0, 0}, 0.0f, 0.0f, true},
      {"upward modifier lifts", {2, 0, 0}, 5.0f, 3.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsWorld world;
    world.SetGravity({0, 0, 0});
    const DynamicBall ball = AddBall(world, c.bodyPosition);
    world.AddExplosionForce(ball.body, 600.0f, {0, 0, 0}, c.radius, c.upwards);
    world.Step(kPhysicsStep);
    const glm::vec3 velocity = world.BodyVelocity(ball.body);
    if (!c.pushed) {
      // With gravity off, a body that got no push has a velocity of exactly zero.
      EXPECT_EQ(velocity, glm::vec3(0));
      continue;
    }
    EXPECT_GT(velocity.x, 0.0f);
    EXPECT_NEAR(velocity.z, 0.0f, 1e-5f);
    if (c.upwards > 0.0f) {
      // The ball is level with the centre, so a rise can come only from the upward modifier.
      EXPECT_GT(velocity.y, 0.0f);
    } else {
      EXPECT_NEAR(velocity.y, 0.0f, 1e-5f);
    }
  }

  PhysicsWorld world;
  world.SetGravity({0, 0, 0});
  // The balls lie on different axes, so each one's push shows in its own velocity component.
  const DynamicBall nearBall = AddBall(world, {1, 0, 0});
  const DynamicBall farBall = AddBall(world, {0, 0, 3});
  world.AddExplosionForce(nearBall.body, 600.0f, {0, 0, 0}, 5.0f);
  world.AddExplosionForce(farBall.body, 600.0f, {0, 0, 0}, 5.0f);
  world.Step(kPhysicsStep);
  // Distances to the closest bounds point are 0.5 and 2.5: 0.9 and 0.5 of the force.
  EXPECT_NEAR(world.BodyVelocity(nearBall.body).x, 600.0f * 0.9f * kPhysicsStep, 1e-2f);
  // The factor is 1 - distance / radius, here 1 - 2.5 / 5 = 0.5, so the expected speed is 600 *
  // 0.5 / 60 = 5 m/s at the default mass.
  EXPECT_NEAR(world.BodyVelocity(farBall.body).z, 600.0f * 0.5f * kPhysicsStep, 1e-2f);
}

struct TriggerCount {
  int enters = 0;
  int exits = 0;
};

// Counts the enters and exits of one pair, with its ids given in either order. Events of other
// pairs are passed over, so callers also check the total size to rule out extra ones.
TriggerCount CountFor(const std::vector<TriggerEvent>& events, ColliderId a, ColliderId b) {
  TriggerCount count;
  for (const auto& event : events) {
    const bool match = (event.first == a && event.second == b) || (event.first == b && event.second == a);
    if (!match) continue;
    // Within an event the lower collider id comes first, whichever of the two is the trigger.
    EXPECT_LT(event.first, event.second);
    (event.phase == TriggerPhase::Enter ? count.enters : count.exits)++;
  }
  return count;
}

TEST(PhysicsWorldTriggers, BodyFallingThroughGivesOneEnterThenOneExit) {
  PhysicsWorld world;
  const ColliderId trigger = AddStaticBox(world, {0, 5, 0}, {4, 2, 4}, 0, true);
  const DynamicBall ball = AddBall(world, {0, 10, 0}, 0.25f);
  std::vector<TriggerEvent> events;
  bool wasInside = false;
  for (int i = 0; i < 150; ++i) {
    world.Step(kPhysicsStep);
    // Taking the events also clears them, so each batch holds just what this step added.
    auto step = world.TakeTriggerEvents();
    for (const auto& event : step) {
      // Enter and exit must alternate: an enter is valid only while outside and an exit only while
      // inside.
      EXPECT_EQ(event.phase == TriggerPhase::Enter, !wasInside);
      wasInside = event.phase == TriggerPhase::Enter;
    }
    events.insert(events.end(), step.begin(), step.end());
  }
  // The trigger spans y from 4 to 6, so below 3 the ball has left it and its exit must have been
  // reported.
  EXPECT_LT(world.BodyPosition(ball.body).y, 3.0f);
  const TriggerCount count = CountFor(events, trigger, ball.collider);
  EXPECT_EQ(count.enters, 1);
  EXPECT_EQ(count.exits, 1);
  EXPECT_EQ(events.size(), 2u);
}

TEST(PhysicsWorldTriggers, BodyRestingInsideEntersOnceAndExitsWhenRemoved) {
  PhysicsWorld world;
  AddStaticBox(world, {0, -0.5f, 0}, {20, 1, 20});
  const ColliderId trigger = AddStaticBox(world, {0, 1, 0}, {4, 2, 4}, 0, true);
  const DynamicBall ball = AddBall(world, {0, 1, 0}, 0.5f);
  std::vector<TriggerEvent> events;
  // Long enough for the ball to settle and fall asleep inside.
  for (int i = 0; i < 600; ++i) {
    world.Step(kPhysicsStep);
    auto step = world.TakeTriggerEvents();
    events.insert(events.end(), step.begin(), step.end());
  }
  // Falling asleep must not end the contact, so the exit count below is still 0.
  EXPECT_TRUE(world.IsBodySleeping(ball.body));
  TriggerCount count = CountFor(events, trigger, ball.collider);
  EXPECT_EQ(count.enters, 1);
  EXPECT_EQ(count.exits, 0);

  world.RemoveCollider(ball.collider);
  // Removing the collider queues the exit by itself; no step runs in between.
  const auto removal = world.TakeTriggerEvents();
  count = CountFor(removal, trigger, ball.collider);
  EXPECT_EQ(count.exits, 1);
  EXPECT_EQ(removal.size(), 1u);
  // Allowed now that the body has no colliders. Neither this nor the next step may report the same
  // exit again.
  world.RemoveBody(ball.body);
  world.Step(kPhysicsStep);
  EXPECT_TRUE(world.TakeTriggerEvents().empty());
}

TEST(PhysicsWorldTriggers, KinematicBodyMovedInAndOutAndTriggersOnBodies) {
  PhysicsWorld world;
  const ColliderId ladder = AddStaticBox(world, {0, 1, 0}, {1, 2, 1}, 0, true);
  const ColliderId wall = AddStaticBox(world, {5, 1, 0}, {1, 2, 1});
  const DynamicBall walker = AddBall(world, {-3, 1, 0}, 0.4f, BodyType::Kinematic);
  // A trigger carried by the walker overlapping the static wall when it moves there.
  ColliderDesc sensor;
  sensor.shape = SphereShape{0.45f};
  sensor.body = walker.body;
  sensor.isTrigger = true;
  // Shares its body with the walker's solid ball and overlaps it, yet the two do not report each
  // other: the first step below gives no events.
  const ColliderId carried = world.AddCollider(sensor);

  auto stepAndTake = [&world] {
    world.Step(kPhysicsStep);
    return world.TakeTriggerEvents();
  };
  EXPECT_TRUE(stepAndTake().empty());
  // Carries both colliders into the ladder. The ladder pairs with the solid ball and with the
  // carried trigger, so two triggers can report each other as well.
  world.SetBodyPose(walker.body, {0, 1, 0}, kIdentity);
  auto events = stepAndTake();
  EXPECT_EQ(CountFor(events, ladder, walker.collider).enters, 1);
  EXPECT_EQ(CountFor(events, ladder, carried).enters, 1);
  EXPECT_EQ(events.size(), 2u);
  // Staying inside gives no further events.
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(stepAndTake().empty());

  world.SetBodyPose(walker.body, {5, 1, 0}, kIdentity);
  events = stepAndTake();
  EXPECT_EQ(CountFor(events, ladder, walker.collider).exits, 1);
  EXPECT_EQ(CountFor(events, ladder, carried).exits, 1);
  EXPECT_EQ(CountFor(events, wall, carried).enters, 1);
  // Two exits from the ladder and one enter at the wall. The walker's solid ball also overlaps the
  // wall, but with no trigger in that pair it reports nothing.
  EXPECT_EQ(events.size(), 3u);

  // Turning the carried trigger into a solid collider ends its trigger pair.
  world.SetColliderTrigger(carried, false);
  // The exit is there at once, before another step.
  events = world.TakeTriggerEvents();
  EXPECT_EQ(CountFor(events, wall, carried).exits, 1);
  EXPECT_TRUE(stepAndTake().empty());
}

TEST(PhysicsWorldTriggers, StaticCollidersNeverReportAgainstStaticTriggers) {
  PhysicsWorld world;
  AddStaticBox(world, {0, 0, 0}, {2, 2, 2}, 0, true);
  // Overlaps the trigger from x = -0.5 to 1, so the silence below comes from both being static,
  // not from distance.
  AddStaticBox(world, {0.5f, 0, 0}, {2, 2, 2});
  for (int i = 0; i < 10; ++i) world.Step(kPhysicsStep);
  EXPECT_TRUE(world.TakeTriggerEvents().empty());
}

// Hit zones: query-only colliders on a moving body are found by every query
// but neither block a falling body nor report trigger contacts, also after
// the flag is switched on a collider already in the world.
TEST(PhysicsWorldTriggers, QueryOnlyCollidersAreFoundByQueriesButNeverPairedOrBlocking) {
  PhysicsWorld world;
  BodyDesc carrierDesc;
  carrierDesc.type = BodyType::Kinematic;
  const BodyId carrier = world.AddBody(carrierDesc);
  ColliderDesc zone;
  zone.shape = BoxShape{{1, 1, 1}};
  zone.body = carrier;
  zone.position = {0, 5, 0};
  zone.layer = 10;
  zone.isTrigger = true;
  zone.queryOnly = true;
  // The same description is used twice: this collider is query-only from the start, while the next
  // is added as a plain trigger and switched afterwards. Both must behave alike.
  const ColliderId head = world.AddCollider(zone);
  zone.position = {0, 3, 0};
  zone.queryOnly = false;
  const ColliderId body = world.AddCollider(zone);
  world.SetColliderQueryOnly(body, true);
  const ColliderId floor = AddStaticBox(world, {0, 0, 0}, {4, 1, 4});
  const DynamicBall ball = AddBall(world, {0, 8, 0}, 0.25f);

  std::vector<TriggerEvent> events;
  for (int i = 0; i < 120; ++i) {
    world.Step(kPhysicsStep);
    auto step = world.TakeTriggerEvents();
    events.insert(events.end(), step.begin(), step.end());
  }
  EXPECT_TRUE(events.empty());
  // The floor's top is at 0.5, so a ball of radius 0.25 rests near y = 0.75.
  EXPECT_LT(world.BodyPosition(ball.body).y, 1.0f) << "the ball fell through both zones onto the floor";

  const QueryOptions triggers = Including(true, false);
  const auto down = world.RaycastAll({0, 10, 0}, {0, -1, 0}, 20.0f, layers::kEverything, triggers);
  // Below the two zones come the ball and the floor; the order of the first two is what matters
  // here.
  ASSERT_GE(down.size(), 3u);
  EXPECT_EQ(down[0].collider, head);
  EXPECT_EQ(down[1].collider, body);
  EXPECT_EQ(world.Raycast({0, 10, 0}, {0, -1, 0}, 20.0f, layers::Mask(10), triggers)->collider, head);
  // Both zones are triggers, so a ray without the trigger option goes on to what lies under them.
  const ColliderId below = world.Raycast({0, 10, 0}, {0, -1, 0}, 20.0f)->collider;
  EXPECT_TRUE(below == ball.collider || below == floor) << "triggers are skipped by default";
  EXPECT_EQ(world.OverlapSphere({0, 5, 0}, 0.2f, layers::kEverything, triggers), std::vector<ColliderId>{head});

  world.SetBodyPose(carrier, {10, 0, 0}, kIdentity);
  world.SetColliderPose(head, {0, 5, 0}, kIdentity);
  // The pose set on the head is relative to the carrier, which now stands at x = 10, so the head
  // is found there at y = 5.
  EXPECT_EQ(world.Raycast({10, 10, 0}, {0, -1, 0}, 20.0f, layers::Mask(10), triggers)->collider, head)
      << "a query-only collider follows its body";
  EXPECT_TRUE(world.IsQueryOnly(head));
}

TEST(PhysicsWorldOverlap, SphereOverlapHonoursMaskTriggersAndTouching) {
  PhysicsWorld world;
  const ColliderId a = AddStaticBox(world, {2, 0, 0}, glm::vec3(1), 0);
  const ColliderId b = AddStaticBox(world, {0, 0, 2.4f}, glm::vec3(1), 4);
  const ColliderId t = AddStaticBox(world, {-2, 0, 0}, glm::vec3(1), 0, true);
  const ColliderId ignored = AddStaticBox(world, {0, -2, 0}, glm::vec3(1), layers::IgnoreRaycast);
  AddStaticBox(world, {4, 0, 0}, glm::vec3(1), 0);
  const DynamicBall ball = AddBall(world, {0, 2, 0}, 0.5f);

  // The nearest points are 1.5 away, or 1.9 for b, while the box at x = 4 starts at 3.5. Results
  // come in order of creation, not distance, and unlike rays an overlap includes the
  // ignore-raycast layer by default.
  EXPECT_EQ(world.OverlapSphere({0, 0, 0}, 2.0f), (std::vector<ColliderId>{a, b, ignored, ball.collider}));
  EXPECT_EQ(world.OverlapSphere({0, 0, 0}, 2.0f, layers::kEverything, Including(true, false)),
            (std::vector<ColliderId>{a, b, t, ignored, ball.collider}));
  EXPECT_EQ(world.OverlapSphere({0, 0, 0}, 2.0f, 1u << 4), std::vector<ColliderId>{b});
  // Falls just short of the nearest faces at 1.5.
  EXPECT_EQ(world.OverlapSphere({0, 0, 0}, 1.4f), std::vector<ColliderId>{});
  QueryOptions triggersOnly = Including(true, false);
  // Still needs includeTriggers, set by the helper; this flag then leaves out the solid colliders.
  triggersOnly.onlyTriggers = true;
  EXPECT_EQ(world.OverlapSphere({0, 0, 0}, 2.0f, layers::kEverything, triggersOnly), std::vector<ColliderId>{t});
}

TEST(PhysicsWorldOverlap, ContactNormalsPointTowardsTheQueryShape) {
  PhysicsWorld world;
  const ColliderId floor = AddStaticBox(world, {0, -0.5f, 0}, {10, 1, 10});
  const ColliderId pillar = world.AddCollider(Described(SphereShape{1.0f}, {3, 1, 0}));
  struct Case {
    const char* name;
    Shape shape;
    glm::vec3 position;
    ColliderId expected;
    glm::vec3 normal;
    float depth;
  };
  // Depth is how far the shapes overlap: a sphere of radius 0.5 at y = 0.4 reaches 0.1 below the
  // floor's top at 0. The box's side at 1.6 + 0.5 = 2.1 passes the pillar's edge at 2.0 by 0.1,
  // and its underside at 0.5 stays clear of the floor.
  const std::vector<Case> cases = {
      {"sphere sunk into floor", SphereShape{0.5f}, {0, 0.4f, 0}, floor, {0, 1, 0}, 0.1f},
      {"capsule sunk into floor", CapsuleShape{0.5f, 2.0f, Axis::Y}, {0, 0.8f, 0}, floor, {0, 1, 0}, 0.2f},
      {"box beside sphere", BoxShape{glm::vec3(1)}, {1.6f, 1, 0}, pillar, {-1, 0, 0}, 0.1f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto contacts = world.ShapeContacts(c.shape, c.position, kIdentity);
    ASSERT_FALSE(contacts.empty());
    // One pair of shapes may give several contacts, and each must name the same collider,
    // direction and depth.
    for (const auto& contact : contacts) {
      EXPECT_EQ(contact.collider, c.expected);
      EXPECT_NEAR(glm::dot(contact.normal, c.normal), 1.0f, 1e-3f);
      EXPECT_NEAR(contact.depth, c.depth, 1e-2f);
    }
  }
}

TEST(PhysicsWorldOverlap, ShapeCastStopsAtFirstColliderAndSkipsItsOwnBody) {
  PhysicsWorld world;
  const ColliderId wall = AddStaticBox(world, {5, 0, 0}, {1, 4, 4});
  const DynamicBall self = AddBall(world, {0, 0, 0}, 0.5f, BodyType::Kinematic);
  const CapsuleShape capsule{0.5f, 2.0f, Axis::Y};
  QueryOptions options;
  // The ball sits where the cast starts, so its body is left out of the query.
  options.ignoreBody = self.body;
  const auto hit = world.ShapeCast(capsule, {0, 0, 0}, kIdentity, {1, 0, 0}, 10.0f, layers::kEverything, options);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, wall);
  // The wall's face is at 4.5 and the capsule's radius is 0.5, so it travels 4.0. The shorter cast
  // of 3.9 below therefore misses.
  EXPECT_NEAR(hit->distance, 4.0f, 1e-2f);
  EXPECT_NEAR(glm::dot(hit->normal, glm::vec3(-1, 0, 0)), 1.0f, 1e-3f);
  EXPECT_FALSE(world.ShapeCast(capsule, {0, 0, 0}, kIdentity, {1, 0, 0}, 3.9f, layers::kEverything, options));
  EXPECT_FALSE(world.ShapeCast(capsule, {0, 0, 0}, kIdentity, {0, 0, 1}, 10.0f, layers::kEverything, options));
}

TEST(PhysicsWorldErrors, BadIdsArgumentsAndOrderAreReported) {
  PhysicsWorld world;
  EXPECT_THROW(world.RemoveCollider(42), std::out_of_range);
  EXPECT_THROW(world.BodyPosition(7), std::out_of_range);
  // Layers are bits of a 32-bit mask, so 31 is the highest valid one.
  EXPECT_THROW(world.AddCollider(Described(BoxShape{}, {0, 0, 0}, 32)), std::invalid_argument);
  EXPECT_THROW(world.AddCollider(Described(SphereShape{0.0f})), std::invalid_argument);
  EXPECT_THROW(world.AddCollider(Described(BoxShape{{1, -1, 1}})), std::invalid_argument);
  BodyDesc massless;
  massless.mass = 0.0f;
  EXPECT_THROW(world.AddBody(massless), std::invalid_argument);
  ColliderDesc onMissingBody;
  onMissingBody.body = 3;
  EXPECT_THROW(world.AddCollider(onMissingBody), std::out_of_range);
  const DynamicBall ball = AddBall(world, {0, 0, 0});
  // A body that still has a collider cannot be removed; taking the collider out first makes the
  // same call valid.
  EXPECT_THROW(world.RemoveBody(ball.body), std::logic_error);
  world.RemoveCollider(ball.collider);
  world.RemoveBody(ball.body);
  // Ids are not reused, so the stale one stays unknown.
  const DynamicBall next = AddBall(world, {0, 0, 0});
  EXPECT_NE(next.body, ball.body);
  EXPECT_NE(next.collider, ball.collider);
  EXPECT_FALSE(world.HasCollider(ball.collider));
  // The new ball did not take over the old id, so a stale id throws instead of changing another
  // collider.
  EXPECT_THROW(world.SetColliderLayer(ball.collider, 1), std::out_of_range);
}

}  // namespace
}  // namespace tavro::engine
