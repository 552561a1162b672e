/*
 * Tests colliders, rigidbodies and trigger listeners as components on game objects, stepping a
 * whole Device instead of a bare physics world. The fixture builds boxes and balls, runs fixed
 * frames, then reads transforms or casts rays through the static Physics calls. Data flows both
 * ways: transform edits reach the physics world at a step or at SyncTransforms, and simulated
 * bodies write their positions back to their transforms. Trigger contacts are gathered as text in
 * one log, so their order can be compared too.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/constants.hpp>

#include "platform/engine/component.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/physics/device_physics.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/physics/rigidbody.h"
#include "platform/engine/physics/trigger_listener.h"

namespace tavro::engine {
namespace {

// One fixed step (the device's default 0.02 s) per frame.
constexpr double kFrame = 0.02;

// Writes "enter:<other object>" and "exit:<other object>" to a shared log.
class ContactLog : public Component, public TriggerListener {
 public:
  explicit ContactLog(std::vector<std::string>& log) : log_(&log) {}
  void OnTriggerEnter(Collider& other) override { Write("enter:", other); }
  void OnTriggerExit(Collider& other) override { Write("exit:", other); }

 private:
  // Puts the listener's own name first, as in "Zone enter:Passing", so both sides of a contact can
  // be told apart in the shared log.
  void Write(const char* what, Collider& other) {
    log_->push_back(gameObject().name() + " " + what + other.gameObject().name());
  }
  std::vector<std::string>* log_;
};

class PhysicsComponentsTest : public ::testing::Test {
 protected:
  // Adds no Rigidbody, so the box stays static until a test gives it or a parent one.
  GameObject& Box(const std::string& name, glm::vec3 position, glm::vec3 size, bool trigger = false) {
    GameObject& object = device_.CreateObject(name);
    object.transform().SetPosition(position);
    auto& collider = object.AddComponent<BoxCollider>();
    collider.SetSize(size);
    collider.SetIsTrigger(trigger);
    return object;
  }

  GameObject& Ball(const std::string& name, glm::vec3 position, float radius = 0.5f) {
    GameObject& object = device_.CreateObject(name);
    object.transform().SetPosition(position);
    object.AddComponent<SphereCollider>().SetRadius(radius);
    object.AddComponent<Rigidbody>();
    return object;
  }

  void Run(int frames) {
    for (int i = 0; i < frames; ++i) device_.Step(kFrame);
  }

  Device device_;
  // Makes device_ current for the static Physics calls, which take no device. It is declared after
  // device_ so that it is destroyed before it.
  Device::Scope scope_{device_};
};

TEST_F(PhysicsComponentsTest, DynamicBodyFallsAndRestsOnStaticBoxWritingBackItsTransform) {
  // Centre -0.5 and height 1 put the floor's top at y = 0, so a ball of radius 0.5 comes to rest
  // at y = 0.5.
  Box("Floor", {0, -0.5f, 0}, {20, 1, 20});
  GameObject& ball = Ball("Ball", {0, 4, 0});
  // 30 frames are 0.6 s, a free fall of about 1.8 from y = 4, well below the 3.0 limit.
  Run(30);
  EXPECT_LT(ball.transform().position().y, 3.0f);
  Run(300);
  EXPECT_NEAR(ball.transform().position().y, 0.5f, 0.03f);
  EXPECT_NEAR(ball.GetComponent<Rigidbody>()->velocity().y, 0.0f, 0.05f);

  // Moving the transform teleports the body; it falls again from there.
  ball.transform().SetPosition({3, 6, 0});
  // One 0.02 s step drops the ball by only a few millimetres, so a height above 5.5 shows that it
  // started again from y = 6.
  Run(1);
  EXPECT_NEAR(ball.transform().position().x, 3.0f, 1e-4f);
  EXPECT_GT(ball.transform().position().y, 5.5f);
}

TEST_F(PhysicsComponentsTest, StaticCollidersFollowTheirTransformLayerAndScaleAtTheFixedStep) {
  GameObject& wall = Box("Wall", {5, 0, 0}, {1, 4, 4});
  auto hitDistance = [] {
    const auto hit = Physics::Raycast({0, 0, 0}, {1, 0, 0}, 100.0f, layers::Mask(layers::Ground));
    // -1 stands for a miss, since a real distance is not negative.
    return hit ? hit->distance : -1.0f;
  };
  wall.SetLayer(layers::Ground);
  EXPECT_EQ(hitDistance(), -1.0f);  // layer changes reach the world at the next step
  Run(1);
  // The wall's centre at 5 minus half its width of 1 gives 4.5.
  EXPECT_NEAR(hitDistance(), 4.5f, 1e-3f);

  wall.transform().SetPosition({8, 0, 0});
  wall.transform().SetLocalScale({3, 1, 1});
  // Pushes the new position and scale without a step. The width becomes 3, so the near face is at
  // 8 - 1.5 = 6.5.
  Physics::SyncTransforms();
  EXPECT_NEAR(hitDistance(), 6.5f, 1e-3f);

  wall.GetComponent<BoxCollider>()->SetCenter({-1, 0, 0});  // scaled by 3 along x
  // The offset of -1 becomes -3 in world units, moving the centre to 5 and the face to 5 - 1.5 =
  // 3.5. Edits on the collider itself are visible to the next ray without a sync.
  EXPECT_NEAR(hitDistance(), 3.5f, 1e-3f);

  wall.GetComponent<BoxCollider>()->SetEnabled(false);
  EXPECT_EQ(hitDistance(), -1.0f);
  wall.GetComponent<BoxCollider>()->SetEnabled(true);
  // Enabling again restores the collider with its offset and scale intact.
  EXPECT_NEAR(hitDistance(), 3.5f, 1e-3f);
}

TEST_F(PhysicsComponentsTest, ACollidersPlaceFollowsEveryChangeUpItsParentChain) {
  GameObject& root = device_.CreateObject("Root");
  GameObject& arm = device_.CreateObject("Arm", &root);
  GameObject& hand = Box("Hand", {0, 0, 0}, {1, 1, 1});
  hand.SetParent(&arm, false);
  GameObject& elsewhere = device_.CreateObject("Elsewhere");
  elsewhere.transform().SetPosition({0, 0, 20});
  const auto handAt = [] {
    Physics::SyncTransforms();
    // The ray meets the face at -x, half a unit before the centre. The box is a unit cube and the
    // one turn is 180 degrees, so adding 0.5 stays right in each case.
    const auto hit = Physics::Raycast({-10, 0, 0}, {1, 0, 0}, 40.0f);
    return hit ? hit->point.x + 0.5f : -100.0f;  // the box's centre along x
  };
  EXPECT_NEAR(handAt(), 0.0f, 1e-3f);
  struct Case {
    const char* what;
    std::function<void()> change;
    float x;
  };
  // The cases build on one another, so their order matters. The root at 2 gives 2, the arm's local
  // 1 gives 3, and half a turn about y flips the arm's offset to give 2 - 1 = 1.
  const Case cases[] = {
      {"the grandparent moves",
       [&] {
         root.transform().SetPosition({2, 0, 0});
       },
       2.0f},
      {"the parent moves locally",
       [&] {
         arm.transform().SetLocalPosition({1, 0, 0});
       },
       3.0f},
      {"the grandparent turns",
       [&] { root.transform().SetRotation(glm::angleAxis(glm::pi<float>(), glm::vec3(0, 1, 0))); }, 1.0f},
      {"nothing changes", [] {}, 1.0f},
      {"the hand moves to a parent that has not changed in a while",
       [&] {
         elsewhere.transform().SetPosition({4, 0, 0});
         // This step takes in the move of "Elsewhere" before the hand becomes its child. The
         // collider must then notice the new parent itself, as that parent has no fresh change
         // left to report.
         Run(1);
         // Passing false keeps the hand's local offset of zero, so it lands on the new parent at x
         // = 4.
         hand.SetParent(&elsewhere, false);
       },
       4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_NEAR(handAt(), c.x, 1e-3f);
  }
}

TEST_F(PhysicsComponentsTest, HitZoneLeadsToItsCharacterRoot) {
  GameObject& character = device_.CreateObject("Remote");
  character.transform().SetPosition({0, 0, 10});
  character.SetLayer(layers::IgnoreRaycast);
  character.AddComponent<CapsuleCollider>();
  // Kinematic, so gravity does not pull the character away from the ray.
  character.AddComponent<Rigidbody>().SetIsKinematic(true);
  GameObject& model = device_.CreateObject("Model", &character);
  GameObject& head = device_.CreateObject("Head", &model);
  head.transform().SetLocalPosition({0, 1.6f, 0});
  head.SetLayer(layers::RemotePlayer);
  head.AddComponent<SphereCollider>().SetRadius(0.25f);
  head.GetComponent<SphereCollider>()->SetIsTrigger(true);
  Box("Backdrop", {0, 1.6f, 20}, {10, 10, 1});
  Run(1);

  QueryOptions withTriggers;
  withTriggers.includeTriggers = true;
  const auto hit = Physics::Raycast({0, 1.6f, 0}, {0, 0, 1}, 200.0f, layers::kEverything, withTriggers);
  ASSERT_TRUE(hit);
  ASSERT_TRUE(hit->collider);
  EXPECT_EQ(hit->collider->gameObject().name(), "Head");
  EXPECT_EQ(&hit->collider->gameObject().root(), &character);
  // The head has no Rigidbody of its own; the one found sits two levels up, on the character.
  EXPECT_EQ(hit->collider->attachedRigidbody(), character.GetComponent<Rigidbody>());
  // The head's centre is at z = 10 and its radius is 0.25, so the ray enters at 9.75.
  EXPECT_NEAR(hit->distance, 9.75f, 1e-3f);

  // Without triggers the ray passes the hit zone, and the capsule on the
  // ignore-raycast layer, and stops at the backdrop.
  const auto past = Physics::Raycast({0, 1.6f, 0}, {0, 0, 1}, 200.0f);
  ASSERT_TRUE(past);
  EXPECT_EQ(past->collider->gameObject().name(), "Backdrop");

  // The zone moves with its character.
  character.transform().SetPosition({4, 0, 10});
  Run(1);
  const auto moved =
      Physics::Raycast({4, 1.6f, 0}, {0, 0, 1}, 200.0f, layers::Mask(layers::RemotePlayer), withTriggers);
  ASSERT_TRUE(moved);
  EXPECT_EQ(&moved->collider->gameObject().root(), &character);
}

TEST_F(PhysicsComponentsTest, TriggerContactsReachListenersOnBothObjectsOncePerContact) {
  std::vector<std::string> log;
  Box("Floor", {0, -0.5f, 0}, {20, 1, 20});
  GameObject& zone = Box("Zone", {0, 6, 0}, {4, 2, 4}, true);
  zone.AddComponent<ContactLog>(log);
  GameObject& pool = Box("Pool", {6, 1, 0}, {4, 2, 4}, true);
  pool.AddComponent<ContactLog>(log);
  GameObject& passing = Ball("Passing", {0, 9, 0}, 0.25f);
  passing.AddComponent<ContactLog>(log);
  GameObject& resting = Ball("Resting", {6, 1, 0});
  resting.AddComponent<ContactLog>(log);

  // In 6 s "Passing" falls from y = 9 through the zone, which spans 5 to 7. "Resting" starts
  // inside the pool, so its contact is logged first, and it stays there without an exit.
  Run(300);
  EXPECT_EQ(log, (std::vector<std::string>{"Pool enter:Resting", "Resting enter:Pool", "Zone enter:Passing",
                                           "Passing enter:Zone", "Zone exit:Passing", "Passing exit:Zone"}));

  // Destroying a body inside ends its contact once, on both sides.
  log.clear();
  // No step has run since the last contact, so the exit lines below come from the destruction
  // alone.
  device_.Destroy(resting);
  Run(3);
  EXPECT_EQ(log, (std::vector<std::string>{"Pool exit:Resting", "Resting exit:Pool"}));
  log.clear();
  Run(30);
  EXPECT_TRUE(log.empty());
}

TEST_F(PhysicsComponentsTest, ExplosionPushesBodiesFoundByOverlapAway) {
  // Without gravity the explosion is the one thing that can move a ball, which allows the exact
  // comparison for "Far" at the end.
  Physics::SetGravity({0, 0, 0});
  GameObject& east = Ball("East", {2, 0, 0});
  GameObject& north = Ball("North", {0, 0, 3});
  GameObject& far = Ball("Far", {0, 0, -9});
  Box("Crate", {-2, 0, 0}, {1, 1, 1});
  Run(1);

  const glm::vec3 center(0, 0, 0);
  int pushed = 0;
  for (Collider* collider : Physics::OverlapSphere(center, 5.0f)) {
    // The crate lies within the radius too but has no Rigidbody, so it is skipped. "Far" is 9 away
    // and is not found, which leaves two bodies.
    if (Rigidbody* body = collider->attachedRigidbody()) {
      body->AddExplosionForce(600.0f, center, 5.0f, 0.0f);
      ++pushed;
    }
  }
  EXPECT_EQ(pushed, 2);
  Run(10);
  EXPECT_GT(east.transform().position().x, 2.5f);
  EXPECT_GT(north.transform().position().z, 3.2f);
  EXPECT_EQ(far.transform().position(), glm::vec3(0, 0, -9));
}

TEST_F(PhysicsComponentsTest, AddingAndRemovingARigidbodyMovesCollidersBetweenStaticAndBody) {
  GameObject& crate = Box("Crate", {0, 5, 0}, {1, 1, 1});
  GameObject& lid = Box("Lid", {0, 5.75f, 0}, {1, 0.5f, 1});
  // Without a second argument the lid keeps its world position, 0.75 above the crate's centre.
  // Keeping the local position instead would have put it at y = 10.75.
  lid.SetParent(&crate);
  Run(10);
  // Neither box has a body yet, so ten steps leave the height exactly as it was.
  EXPECT_EQ(crate.transform().position().y, 5.0f);

  auto& body = crate.AddComponent<Rigidbody>();
  // The new body claims the crate's collider and the child's at once, before a step runs.
  EXPECT_EQ(crate.GetComponent<BoxCollider>()->attachedRigidbody(), &body);
  EXPECT_EQ(lid.GetComponent<BoxCollider>()->attachedRigidbody(), &body);
  Run(30);
  const float fallen = crate.transform().position().y;
  EXPECT_LT(fallen, 4.0f);
  EXPECT_NEAR(lid.transform().position().y - fallen, 0.75f, 1e-4f);
  const auto lidHit = Physics::Raycast({0, 10, 0}, {0, -1, 0}, 100.0f);
  ASSERT_TRUE(lidHit);
  EXPECT_EQ(lidHit->collider->gameObject().name(), "Lid");
  // The lid's centre is 0.75 above the crate's and its half height is 0.25, so its top is at
  // fallen + 1.0.
  EXPECT_NEAR(lidHit->point.y, fallen + 1.0f, 1e-3f);

  device_.Destroy(body);
  Run(1);  // the body still takes this frame's step; it goes at the frame's end
  const float stopped = crate.transform().position().y;
  Run(30);
  EXPECT_EQ(crate.transform().position().y, stopped);
  EXPECT_EQ(crate.GetComponent<BoxCollider>()->attachedRigidbody(), nullptr);
}

}  // namespace
}  // namespace tavro::engine
