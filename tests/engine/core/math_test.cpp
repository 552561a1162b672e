/*
 * Pins down the rotation, interpolation and transform conventions that the rest of the engine
 * relies on: +x is right, +y is up, +z is forward, and angles are in degrees. The convention tests
 * apply math helpers to known axes and compare the resulting vectors. The transform tests build
 * small object trees on a fresh device, write a pose through one space and read it back through
 * another. Nothing here advances a frame, so pose changes have to be readable at once.
 */
#include <gtest/gtest.h>

#include <random>

#include <glm/geometric.hpp>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/transform.h"

namespace tavro::engine {
namespace {

// Compares each component with an absolute tolerance. The default suits unit-sized vectors;
// results in degrees pass a wider one.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(Conventions, EulerTurnsAxesLeftHanded) {
  struct Case {
    glm::vec3 euler;
    glm::vec3 input;
    glm::vec3 expected;
  };
  // Euler applies z first, then x, then y, all about fixed axes. The single-axis rows fix the
  // turning directions, and the two combined rows would give other vectors if the order changed.
  const Case cases[] = {
      {{0, 90, 0}, kForward, kRight},  // yaw right
      {{0, 90, 0}, kRight, kBack},
      {{90, 0, 0}, kForward, kDown},  // pitch down
      {{0, 0, 90}, kRight, kUp},      // roll
      {{0, 0, 90}, kUp, kLeft},
      {{90, 90, 0}, kForward, kDown},  // x before y: pitching down first, then yaw does not move it
      {{0, 90, 90}, kUp, kForward},    // z before y: up rolls to left, then yaws to forward
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "euler " << c.euler.x << "," << c.euler.y << "," << c.euler.z);
    ExpectNear(Euler(c.euler) * c.input, c.expected);
  }
}

TEST(Conventions, EulerAnglesRoundTripIntoZeroTo360) {
  // Inputs outside the range must come back wrapped, for example a yaw of -45 as 315.
  const glm::vec3 cases[] = {{10, 20, 30}, {-30, 200, 5}, {80, 359, 1}, {0, 0, 0}, {45, -45, -90}};
  for (const glm::vec3& angles : cases) {
    const glm::quat q = Euler(angles);
    const glm::vec3 back = EulerAngles(q);
    SCOPED_TRACE(::testing::Message() << angles.x << "," << angles.y << "," << angles.z);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_GE(back[axis], 0.0f);
      EXPECT_LT(back[axis], 360.0f);
    }
    // Compares rotations rather than the three numbers, because different angle triples can
    // describe the same rotation.
    EXPECT_LT(Angle(Euler(back), q), 1e-2f);
  }
  // At a pitch of 90 degrees y and z turn about the same axis, so the original split between them
  // cannot be recovered.
  const glm::vec3 down = EulerAngles(Euler(90, 30, 0));  // straight down: all turn goes into y
  EXPECT_NEAR(down.x, 90.0f, 1e-2f);
  EXPECT_LT(Angle(Euler(down), Euler(90, 30, 0)), 1e-2f);
}

TEST(Conventions, LookAndFromToRotations) {
  ExpectNear(LookRotation(kRight) * kForward, kRight);
  // Compared as plain numbers, so the zero angles have to come back near 0 and not just under 360.
  ExpectNear(EulerAngles(LookRotation(kRight)), {0, 90, 0}, 1e-3f);
  ExpectNear(LookRotation({0, 0, 5}, kUp) * kUp, kUp);
  ExpectNear(LookRotation(kUp) * kForward, kUp);  // forward along up still works
  ExpectNear(LookRotation(glm::vec3(0)) * kForward, kForward);
  // Opposite vectors have a zero cross product, so the turning axis has to be chosen in another
  // way.
  ExpectNear(FromToRotation(kForward, kBack) * kForward, kBack);
  // The inputs have lengths 2 and 3: only their directions may affect the result.
  ExpectNear(FromToRotation({2, 0, 0}, {0, 3, 0}) * kRight, kUp);
  EXPECT_NEAR(Angle(kForward, kRight), 90.0f, 1e-4f);
  EXPECT_NEAR(Angle(Euler(0, 0, 0), Euler(0, 30, 0)), 30.0f, 1e-3f);
  EXPECT_EQ(Angle(glm::vec3(0), kRight), 0.0f);
}

TEST(Conventions, InterpolationHelpers) {
  // The factor is clamped to 1; without that, 1.5 would give 5.
  EXPECT_EQ(Lerp(2.0f, 4.0f, 1.5f), 4.0f);
  EXPECT_EQ(MoveTowards(0.0f, 10.0f, 3.0f), 3.0f);
  EXPECT_EQ(MoveTowards(9.0f, 10.0f, 3.0f), 10.0f);
  ExpectNear(MoveTowards(glm::vec3(0), {10, 0, 0}, 4.0f), {4, 0, 0});
  // The difference takes the short way round: 350 to 10 is +20, not -340.
  EXPECT_EQ(DeltaAngle(350.0f, 10.0f), 20.0f);
  EXPECT_EQ(DeltaAngle(10.0f, 350.0f), -20.0f);
  EXPECT_EQ(InverseLerp(10.0f, 20.0f, 15.0f), 0.5f);
  ExpectNear(Slerp(Euler(0, 0, 0), Euler(0, 90, 0), 0.5f) * kForward, glm::normalize(glm::vec3(1, 0, 1)));

  // A fixed seed gives the same samples on each run.
  std::mt19937 random(3);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_LE(glm::length(RandomInsideUnitSphere(random)), 1.0f);
    const int r = RandomRange(random, 2, 5);
    EXPECT_TRUE(r >= 2 && r < 5);
  }
  // The upper bound is exclusive, yet an empty range returns its lower bound instead of failing.
  EXPECT_EQ(RandomRange(random, 4, 4), 4);
}

TEST(TransformTest, WorldAndLocalThroughAScaledRotatedParent) {
  Device device;
  GameObject& parent = device.CreateObject("parent");
  parent.transform().SetPosition({10, 0, 0});
  parent.transform().SetRotation(Euler(0, 90, 0));
  parent.transform().SetLocalScale({2, 2, 2});
  GameObject& child = device.CreateObject("child", &parent);
  child.transform().SetLocalPosition({0, 0, 1});  // one unit along the parent's forward (world +x), scaled by 2

  ExpectNear(child.transform().position(), {12, 0, 0});
  ExpectNear(child.transform().forward(), kRight);
  // Scale, then rotate, then translate: (0,1,1) doubles to (0,2,2), the yaw turns it to (2,2,0),
  // and adding the position gives (12,2,0). Directions, two lines below, skip the scale and the
  // position.
  ExpectNear(parent.transform().TransformPoint({0, 1, 1}), {12, 2, 0});
  ExpectNear(parent.transform().InverseTransformPoint({12, 2, 0}), {0, 1, 1});
  ExpectNear(parent.transform().TransformDirection(kForward), kRight);
  ExpectNear(child.transform().lossyScale(), {2, 2, 2});

  // The world offset from the parent is (0,0,-4). Undoing the yaw gives (4,0,0), and undoing the
  // scale gives the local (2,0,0).
  child.transform().SetPosition({10, 0, -4});
  ExpectNear(child.transform().localPosition(), {2, 0, 0});
  child.transform().SetRotation(Euler(0, 0, 0));
  ExpectNear(child.transform().forward(), kForward);
  // No world rotation under a parent yawed by 90 needs a local yaw of -90, which is reported as
  // 270.
  ExpectNear(child.transform().localEulerAngles(), {0, 270, 0}, 1e-3f);
}

TEST(TransformTest, ReparentingKeepsOrResetsTheWorldPlacement) {
  Device device;
  GameObject& parent = device.CreateObject("parent");
  parent.transform().SetPosition({0, 5, 0});
  parent.transform().SetRotation(Euler(0, 90, 0));
  parent.transform().SetLocalScale({2, 2, 2});
  GameObject& a = device.CreateObject("a");
  a.transform().SetPosition({1, 2, 3});
  // With true the world pose is kept, so the local values must absorb the parent's offset, yaw and
  // scale.
  a.SetParent(&parent, true);
  ExpectNear(a.transform().position(), {1, 2, 3});
  ExpectNear(a.transform().forward(), kForward);
  ExpectNear(a.transform().lossyScale(), {1, 1, 1});

  GameObject& b = device.CreateObject("b");
  b.transform().SetPosition({1, 0, 0});
  b.SetParent(&parent, false);
  ExpectNear(b.transform().localPosition(), {1, 0, 0});
  // The local (1,0,0) doubles to (2,0,0), the yaw turns it to (0,0,-2), and the parent's height
  // adds 5.
  ExpectNear(b.transform().position(), {0, 5, -2});
}

TEST(TransformTest, LookAtTranslateAndRotate) {
  Device device;
  Transform& t = device.CreateObject("a").transform();
  t.SetPosition({1, 0, 1});
  t.LookAt(glm::vec3(1, 0, 5));
  ExpectNear(t.forward(), kForward);
  t.LookAt(glm::vec3(5, 0, 1));
  ExpectNear(t.forward(), kRight);
  // Without a space argument the offset is local. The object faces +x here, so x goes from 1 to 3.
  t.Translate({0, 0, 2});  // along its own forward
  ExpectNear(t.position(), {3, 0, 1});
  t.Translate({0, 0, 2}, Space::World);
  ExpectNear(t.position(), {3, 0, 3});
  t.Rotate({0, 90, 0});
  ExpectNear(t.forward(), kBack);
  t.LookAt(t.position());  // no direction: unchanged
  ExpectNear(t.forward(), kBack);
}

}  // namespace
}  // namespace tavro::engine
