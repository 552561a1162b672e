/*
 * Checks how the camera rig follows or rides on a target, shakes and carries the weapon, and that
 * walking bob and weapon sway stay inside their limits. A test builds a RigDevice, sets targets,
 * inputs or tuning values, advances the device by hand and reads the transforms back. The bob and
 * sway components are fetched through Instance() once the RigDevice exists. Because the tests
 * choose the length of each step, expected positions and end times can be worked out in advance.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/trigonometric.hpp>

#include "game/match/camera_controller.h"
#include "game/match/camera_reactions.h"
#include "game/match/match_scene.h"
#include "game/match/weapon_sway.h"
#include "platform/engine/camera.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input/input.h"
#include "platform/engine/math.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/engine/tween.h"

namespace tavro::game::testing {
namespace {

// A power-of-two physics step, so that one device step is exactly one
// physics step and the smoothing fractions are exact.
constexpr float kCameraTestStep = 1.0f / 32.0f;

// Size of the rotation that leads from a to b, whatever its axis. The product is normalised first
// because the angle is read from a unit quaternion.
float AngleDegrees(const glm::quat& a, const glm::quat& b) {
  return glm::degrees(glm::angle(glm::normalize(glm::inverse(a) * b)));
}

// A device with a camera rig and one target at (1, 2, 3) turned 30 degrees about y. The expected
// numbers in the follow test build on that pose.
struct RigDevice {
  RigDevice() : scope(device) {
    device.clock().SetFixedDeltaTime(kCameraTestStep);
    target = &device.CreateObject("Target").transform();
    target->SetPositionAndRotation({1.0f, 2.0f, 3.0f}, engine::Euler(0.0f, 30.0f, 0.0f));
  }
  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) device.Step(kCameraTestStep);
  }

  // The order of these members matters: the scope needs the device, and the rig is built after
  // both. The constructor body then creates the target.
  engine::Device device;
  engine::Device::Scope scope;
  CameraController& rig = BuildCameraRig(device);
  engine::Transform* target = nullptr;
};

TEST(CameraRig, FollowJumpsToANewTargetOnlyAndThenEasesTowardsIt) {
  RigDevice d;
  d.rig.SetTarget(d.target, CameraController::TargetType::Follow);
  EXPECT_TRUE(d.rig.CanMove());
  EXPECT_LT(glm::distance(d.rig.transform().position(), d.target->position()), 1e-5f) << "a new target snaps";
  EXPECT_LT(AngleDegrees(d.rig.transform().rotation(), d.target->rotation()), 1e-3f);

  // The same target again, for either type, leaves the rig where it is.
  d.target->SetPosition({11.0f, 2.0f, 3.0f});
  // The target now stands 10 units away on x, so a second snap would show as x = 11, and a wrongly
  // accepted Parent call as a non-null parent.
  for (const auto type : {CameraController::TargetType::Follow, CameraController::TargetType::Parent}) {
    d.rig.SetTarget(d.target, type);
    EXPECT_NEAR(d.rig.transform().position().x, 1.0f, 1e-5f);
    EXPECT_EQ(d.rig.transform().parent(), nullptr);
  }

  // Each physics step closes smoothPosition x step of the gap (clamped to all of it).
  struct Case {
    float smooth;
    float fraction;
  };
  // With 26 the share is 26/32 = 0.8125, so x goes from 1 to 9.125 and the yaw turns 32.5 of its
  // 40 degrees. With 100 the raw share is 3.125; clamped to 1, it lands on the target instead of
  // overshooting.
  for (const Case c : {Case{26.0f, 26.0f / 32.0f}, Case{8.0f, 0.25f}, Case{100.0f, 1.0f}}) {
    d.rig.smoothPosition = c.smooth;
    d.rig.smoothRotation = c.smooth;
    // The rig goes back to the start for each case, which restores the gap of 10 units and 40
    // degrees that the expectations assume.
    d.rig.transform().SetPositionAndRotation({1.0f, 2.0f, 3.0f}, engine::Euler(0.0f, 30.0f, 0.0f));
    d.target->SetRotation(engine::Euler(0.0f, 70.0f, 0.0f));
    d.Step();
    EXPECT_NEAR(d.rig.transform().position().x, 1.0f + 10.0f * c.fraction, 1e-4f) << c.smooth;
    EXPECT_NEAR(AngleDegrees(engine::Euler(0.0f, 30.0f, 0.0f), d.rig.transform().rotation()),
                40.0f * std::min(1.0f, c.fraction), 0.05f)
        << c.smooth;
  }

  d.rig.DisableMove();
  EXPECT_FALSE(d.rig.CanMove());
  const glm::vec3 stopped = d.rig.transform().position();
  d.target->SetPosition({50.0f, 0.0f, 0.0f});
  // Compared for exact equality: with movement disabled, three steps towards a distant target must
  // not change the position at all.
  d.Step(3);
  EXPECT_EQ(d.rig.transform().position(), stopped);
}

TEST(CameraRig, ParentRidesOnTheTargetAndForgetsTheFollowTarget) {
  RigDevice d;
  d.rig.SetTarget(d.target, CameraController::TargetType::Follow);
  engine::Transform& mount = d.device.CreateObject("Mount").transform();
  mount.SetPosition({-4.0f, 1.0f, 0.0f});
  // An offset planted on purpose, so that the reset to local zero on attaching can be seen.
  d.rig.transform().SetLocalPosition({9.0f, 9.0f, 9.0f});
  d.rig.SetTarget(&mount, CameraController::TargetType::Parent);
  EXPECT_FALSE(d.rig.CanMove());
  EXPECT_EQ(d.rig.targetType, CameraController::TargetType::Parent);
  EXPECT_EQ(d.rig.transform().parent(), &mount);
  EXPECT_EQ(d.rig.transform().localPosition(), glm::vec3(0.0f));
  // Were the rig still following, this move would drag it away from the mount during the next
  // steps.
  d.target->SetPosition({30.0f, 0.0f, 0.0f});
  d.Step(2);
  EXPECT_LT(glm::distance(d.rig.transform().position(), mount.position()), 1e-5f) << "the old target no longer pulls";
  // Back to following snaps once more, the rig being off its old target.
  d.rig.SetTarget(d.target, CameraController::TargetType::Follow);
  // If the first Follow target were still remembered, this call would count as the same target
  // again and leave the rig at the mount.
  EXPECT_LT(glm::distance(d.rig.transform().position(), d.target->position()), 1e-5f);
}

TEST(CameraRig, WeaponCameraAndWeaponHolder) {
  RigDevice d;
  engine::Camera& weaponCamera = *d.rig.WeaponCamera();
  // Runs through all four changes between on and off, including setting the same state twice, so
  // the result must depend on the last call alone.
  for (const bool from : {true, false}) {
    for (const bool to : {true, false}) {
      d.rig.SetActiveWeaponCamera(from);
      d.rig.SetActiveWeaponCamera(to);
      EXPECT_EQ(weaponCamera.gameObject().activeSelf(), to) << from << "->" << to;
      EXPECT_EQ(weaponCamera.enabled(), to) << from << "->" << to;
      EXPECT_EQ(weaponCamera.Draws(), to) << from << "->" << to;
    }
  }

  engine::GameObject& holder = d.device.CreateObject("WeaponHolder");
  // The holder starts off centre and inactive, so both the reset of its position and its
  // activation are visible below.
  holder.transform().SetLocalPosition({0.3f, -0.2f, 0.5f});
  holder.SetActive(false);
  d.rig.SetWeaponHolder(holder.transform());
  EXPECT_EQ(d.rig.WeaponHolder(), &holder.transform());
  EXPECT_EQ(holder.transform().parent(), &weaponCamera.transform());
  EXPECT_EQ(holder.transform().localPosition(), glm::vec3(0.0f));
  EXPECT_TRUE(holder.activeSelf());
}

// The kick lasts shakeDuration and the camera is back at local rotation zero
// exactly 0.1 s later, also when it was turned before the shot or shaken
// again halfway.
TEST(CameraRig, ShakeEndsAtRestATenthOfASecondAfterItself) {
  RigDevice d;
  d.rig.shakeStrength = {4.0f, 4.0f, 4.0f};
  engine::Transform& camera = d.rig.MainCamera()->transform();
  // The camera starts 12 degrees off. The shake must end at local rotation zero, not at this
  // earlier pose.
  camera.SetLocalRotation(engine::Euler(12.0f, 0.0f, 0.0f));
  constexpr double kFrame = 1.0 / 60.0;
  d.rig.Shake();
  float largest = 0.0f;
  for (int frame = 0; frame < 30; ++frame) {
    d.device.Step(kFrame);
    largest = std::max(largest, AngleDegrees(glm::quat(1, 0, 0, 0), camera.localRotation()));
  }
  EXPECT_GT(largest, 0.5f) << "the camera shook";
  d.rig.Shake();  // again halfway: the whole shake runs again from here
  const double shakeAt = d.device.clock().time();
  // No active tween means that both the shake and the return have finished. The 2 s limit turns an
  // endless shake into a failure instead of a hang.
  while (d.device.tweens().active() > 0) {
    d.device.Step(kFrame);
    ASSERT_LT(d.device.clock().time() - shakeAt, 2.0) << "the shake never ended";
  }
  // Time advances in whole frames of 1/60 s, so this tight tolerance holds just when the shake and
  // its return together fill a whole number of frames. Keep that in mind when changing kFrame or
  // the duration.
  EXPECT_NEAR(d.device.clock().time() - shakeAt, d.rig.shakeDuration + CameraController::kShakeReturnSeconds, 1e-6);
  EXPECT_LT(AngleDegrees(glm::quat(1, 0, 0, 0), camera.localRotation()), 1e-4f);
}

// The bob stays within its limits for every walk input, on the ground and in
// the air, and idling only nods the view by the idle share of the multiplier.
TEST(CameraReactions, BobStaysWithinItsLimits) {
  RigDevice d;
  CameraReactions& reactions = *CameraReactions::Instance();
  reactions.bobExaggeration = 6.0f;
  // Three different factors, so an axis scaled by a larger neighbour's factor can break its own
  // bound.
  reactions.multiplier = {2.0f, 3.0f, 4.0f};
  const glm::vec3 bob = reactions.bobLimit;
  const glm::vec3 travel = reactions.travelLimit;
  for (const glm::vec2 walk : {glm::vec2(0.0f), glm::vec2(1.0f, 0.0f), glm::vec2(0.0f, -1.0f),
                               glm::normalize(glm::vec2(1.0f, 1.0f)), glm::normalize(glm::vec2(-0.3f, 0.8f))}) {
    for (const bool grounded : {true, false}) {
      reactions.walkInput = walk;
      const bool idle = walk == glm::vec2(0.0f);
      for (int i = 0; i < 400; ++i) {
        // BobStep is called directly, which lets the test choose the grounded flag and needs no
        // local character. 400 steps of 1/32 s cover 12.5 s for each combination.
        reactions.BobStep(kCameraTestStep, grounded);
        const glm::vec3 p = reactions.bobPosition;
        const glm::vec3 r = reactions.bobEulerRotation;
        // The position is a wave minus walk times travel; adding the travel back leaves the wave
        // alone. Sideways it must vanish in the air, while the vertical wave below keeps its limit
        // there too.
        ASSERT_LE(std::abs(p.x + walk.x * travel.x), grounded ? bob.x + 1e-6f : 1e-6f);
        ASSERT_LE(std::abs(p.y + walk.y * travel.y), bob.y + 1e-6f);
        // Depth has no wave, just travel: walking with y = -1 gives exactly +travel.z.
        ASSERT_FLOAT_EQ(p.z, -walk.y * travel.z);
        ASSERT_LE(std::abs(r.x), reactions.multiplier.x / (idle ? reactions.bobIdleAmount : 1.0f) + 1e-5f);
        if (idle) {
          ASSERT_EQ(r.y, 0.0f);
          ASSERT_EQ(r.z, 0.0f);
        } else {
          ASSERT_LE(std::abs(r.y), reactions.multiplier.y + 1e-5f);
          // Roll grows with the sideways input, so walking straight ahead or back allows none
          // beyond the tolerance.
          ASSERT_LE(std::abs(r.z), reactions.multiplier.z * std::abs(walk.x) + 1e-5f);
        }
        // The holder may reach wave and travel together, since both can point the same way and no
        // walk component exceeds 1.
        const glm::vec3 holder = reactions.cameraHolder->localPosition();
        ASSERT_LE(std::abs(holder.x), bob.x + travel.x + 1e-6f);
        ASSERT_LE(std::abs(holder.y), bob.y + travel.y + 1e-6f);
        ASSERT_LE(std::abs(holder.z), travel.z + 1e-6f);
      }
    }
  }
}

// The walk input is the device's move axes normalised, none below 0.00001;
// without a controllable local character nothing moves.
TEST(CameraReactions, WalkInputComesNormalisedFromTheMoveAxes) {
  RigDevice d;
  CameraReactions& reactions = *CameraReactions::Instance();
  engine::Input& input = engine::Input::Of(d.device);
  struct Case {
    glm::vec2 axes;
    glm::vec2 walk;
  };
  // (3, 4) has length 5 and becomes (0.6, 0.8), while -0.5 alone is stretched to -1. An axis of
  // 0.000001 lies under the threshold and must give zero, where plain normalising would give a
  // full step to the side.
  for (const Case c : {Case{{3.0f, 4.0f}, {0.6f, 0.8f}}, Case{{0.0f, -0.5f}, {0.0f, -1.0f}},
                       Case{{0.000001f, 0.0f}, {0.0f, 0.0f}}, Case{{0.0f, 0.0f}, {0.0f, 0.0f}}}) {
    input.SetAxis(engine::Input::kHorizontal, c.axes.x);
    input.SetAxis(engine::Input::kVertical, c.axes.y);
    reactions.UpdateMovementInput({7.0f, 7.0f});  // the argument is not what counts
    EXPECT_NEAR(reactions.walkInput.x, c.walk.x, 1e-6f);
    EXPECT_NEAR(reactions.walkInput.y, c.walk.y, 1e-6f);
  }
  d.Step(20);
  EXPECT_EQ(reactions.cameraHolder->localPosition(), glm::vec3(0.0f)) << "no local character, no bob";
  EXPECT_EQ(reactions.speedCurve, 0.0f);
}

// Whatever the look input, sway is never longer than maxSwayAmount and the
// weapon never further from rest; with no input it settles back at rest.
TEST(WeaponSway, NeverSwaysFurtherThanItsMaximum) {
  RigDevice d;
  WeaponSway& sway = *WeaponSway::Instance();
  engine::Transform& weapon = *sway.weaponTransform;
  d.Step();
  const glm::vec3 rest = sway.initialPosition;
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Squaring 1e30 overflows a float, so a length computed that way becomes infinite. The ordinary
  // look comes last on purpose: an infinity or NaN kept in the sway state would still show up
  // there.
  for (const glm::vec2 look : {glm::vec2(1.0f, 0.0f), glm::vec2(-50.0f, 30.0f), glm::vec2(1e30f, -1e30f),
                               glm::vec2(inf, 0.0f), glm::vec2(nan, 1.0f), glm::vec2(0.3f, 0.2f)}) {
    for (int frame = 0; frame < 40; ++frame) {
      sway.UpdateLookInput(look);
      d.device.Step(1.0 / 60.0);
      ASSERT_TRUE(std::isfinite(sway.sway.x) && std::isfinite(sway.sway.y)) << look.x << "," << look.y;
      ASSERT_LE(glm::length(sway.sway), sway.maxSwayAmount + 1e-6f) << look.x << "," << look.y;
      ASSERT_LE(glm::distance(weapon.localPosition(), rest), sway.maxSwayAmount + 1e-6f);
    }
  }
  sway.UpdateLookInput({-50.0f, 0.0f});
  // Checked without a device step in between, because UpdateLookInput itself changes the sway.
  EXPECT_NEAR(glm::length(sway.sway), sway.maxSwayAmount, 1e-6f) << "a hard look pushes sway to its limit";
  EXPECT_LT(sway.sway.x, -0.09f);
  sway.UpdateLookInput({0.0f, 0.0f});
  // Zero input is given once; the following 4 s of frames must bring sway, position and rotation
  // back on their own.
  for (int frame = 0; frame < 240; ++frame) d.device.Step(1.0 / 60.0);
  EXPECT_LT(glm::length(sway.sway), 1e-4f);
  EXPECT_LT(glm::distance(weapon.localPosition(), rest), 1e-4f);
  EXPECT_LT(AngleDegrees(weapon.localRotation(), sway.initialRotation), 0.01f);
}

}  // namespace
}  // namespace tavro::game::testing
