/*
 * Drives a character through a physics scene one fixed step at a time and checks where it ends up,
 * how fast it moves and which state it reports. Each test starts with a new device and a floor,
 * adds boxes or triggers, spawns a character, sets its input and steps the device. Input stays in
 * force until it is set again, so one call covers many frames. Frames stand for time at 50 to the
 * second, which is how expected speeds, fall times and distances are derived.
 */
#include "platform/movement/my_character.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/math.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/physics/physics.h"

namespace tavro::movement {
namespace {

using engine::GameObject;

// One fixed step (0.02 s) per frame.
constexpr double kFrame = 0.02;
// Gap the character is expected to keep from surfaces: it rests at y = 0.02 on a floor at 0, and
// stops its radius plus 0.02 short of a wall.
constexpr float kSkin = 0.02f;

class MyCharacterTest : public ::testing::Test {
 protected:
  // The box is 1 thick and centred at -0.5, so its top face is y = 0 and heights in the tests read
  // as height above the floor.
  void SetUp() override { Box("Floor", {0, -0.5f, 0}, {60, 1, 60}); }

  GameObject& Box(const std::string& name, glm::vec3 center, glm::vec3 size,
                  glm::quat rotation = glm::quat(1, 0, 0, 0)) {
    GameObject& object = device_.CreateObject(name);
    object.SetLayer(engine::layers::Ground);
    object.transform().SetPositionAndRotation(center, rotation);
    object.AddComponent<engine::BoxCollider>().SetSize(size);
    return object;
  }

  // Box makes a solid Ground object first; the layer, tag and trigger flag are then replaced, so
  // the result marks a volume without blocking it.
  GameObject& TriggerBox(const std::string& name, glm::vec3 center, glm::vec3 size, int layer,
                         const std::string& tag = "Untagged") {
    GameObject& object = Box(name, center, size);
    object.SetLayer(layer);
    object.SetTag(tag);
    object.GetComponent<engine::BoxCollider>()->SetIsTrigger(true);
    return object;
  }

  // The position is the character's foot point, not its centre, so y = 0 puts it on the floor. A
  // yaw of 0 faces +z and 90 faces +x.
  MyCharacter& Spawn(glm::vec3 at, float yaw = 0.0f) {
    GameObject& object = device_.CreateObject("Player");
    object.transform().SetPosition(at);
    MyCharacter& character = object.AddComponent<MyCharacter>();
    character.SetLookAngles(yaw, 0.0f);
    return character;
  }

  void Run(int frames) {
    for (int i = 0; i < frames; ++i) device_.Step(kFrame);
  }

  // Runs until `done` holds; the number of frames it took, or -1 past `limit`.
  int RunUntil(const std::function<bool()>& done, int limit) {
    // Steps before it asks, so the smallest result is 1 and a state that already held still costs
    // a frame. The predicate runs once after each frame, which lets a caller sample values in it.
    for (int frame = 1; frame <= limit; ++frame) {
      device_.Step(kFrame);
      if (done()) return frame;
    }
    return -1;
  }

  static glm::vec3 At(const MyCharacter& character) { return character.transform().position(); }

  engine::Device device_;
  // Declared after device_ so that it is built once the device exists and is destroyed before it.
  engine::Device::Scope scope_{device_};
};

TEST_F(MyCharacterTest, WalksRunsAndCrouchesAtTheirSpeedsAlongItsHeading) {
  struct Case {
    const char* name;
    MovementInput input;
    float yaw;
    glm::vec3 direction;
    float speed;
    bool sprinting;
    bool crouching;
  };
  const MovementSettings defaults;
  // In each input the first flag asks for a sprint and the last for a crouch. The diagonal row has
  // length 1.41 and must still move at walk speed, not 1.41 times it.
  const std::vector<Case> cases = {
      {"walk forward", {{0, 1}, false, false, false}, 0.0f, {0, 0, 1}, defaults.walkSpeed, false, false},
      {"walk turned right", {{0, 1}, false, false, false}, 90.0f, {1, 0, 0}, defaults.walkSpeed, false, false},
      {"strafe right", {{1, 0}, false, false, false}, 0.0f, {1, 0, 0}, defaults.walkSpeed, false, false},
      {"diagonal is cut to full speed",
       {{1, 1}, false, false, false},
       0.0f,
       glm::normalize(glm::vec3(1, 0, 1)),
       defaults.walkSpeed,
       false,
       false},
      {"run", {{0, 1}, true, false, false}, 0.0f, {0, 0, 1}, defaults.runSpeed, true, false},
      {"crouch", {{0, 1}, false, false, true}, 0.0f, {0, 0, 1}, defaults.crouchSpeed, false, true},
      {"crouch beats run", {{0, 1}, true, false, true}, 0.0f, {0, 0, 1}, defaults.crouchSpeed, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MyCharacter& character = Spawn({0, 0, 0}, c.yaw);
    // Settles on the floor first, then gets five frames to reach speed, so that neither the
    // landing nor the start-up enters the measured distance.
    Run(3);
    ASSERT_TRUE(character.isGrounded());
    character.SetInput(c.input);
    Run(5);
    const glm::vec3 from = At(character);
    // 50 frames of 0.02 s make one second, so the distance moved equals the speed and can be
    // compared with it directly.
    Run(50);
    const glm::vec3 moved = At(character) - from;
    EXPECT_NEAR(glm::length(moved), c.speed, 0.02f * c.speed);
    // The dot product of unit vectors is the cosine of the angle between them; 0.999 allows about
    // 2.6 degrees off the heading.
    EXPECT_NEAR(glm::dot(glm::normalize(moved), c.direction), 1.0f, 1e-3f);
    EXPECT_NEAR(moved.y, 0.0f, 1e-3f);
    EXPECT_NEAR(character.speed(), c.speed, 0.02f * c.speed);
    EXPECT_EQ(character.isSprinting(), c.sprinting);
    EXPECT_EQ(character.isCrouching(), c.crouching);
    EXPECT_TRUE(character.isGrounded());
    // The next case spawns at the same origin, so the old capsule has to be gone by then.
    device_.Destroy(character.gameObject());
    Run(1);
  }
}

TEST_F(MyCharacterTest, WallBlocksAndTheCharacterSlidesAlongIt) {
  Box("Wall", {2, 1.5f, 0}, {1, 3, 20});  // face at x = 1.5
  MyCharacter& character = Spawn({0, 0, 0}, 90.0f);
  character.SetMoveInput({0, 1});
  Run(100);
  const float stop = 1.5f - character.settings().radius - kSkin;
  EXPECT_NEAR(At(character).x, stop, 0.02f);
  EXPECT_NEAR(At(character).z, 0.0f, 1e-3f);
  EXPECT_NEAR(character.speed(), 0.0f, 0.05f);

  // Pushing into the wall at 45 degrees keeps the along-wall share of the motion.
  character.SetMoveInput({-1, 1});
  const glm::vec3 from = At(character);
  Run(50);
  EXPECT_NEAR(At(character).x, stop, 0.02f);
  EXPECT_NEAR(At(character).z - from.z, character.settings().walkSpeed * std::sqrt(0.5f), 0.1f);
}

TEST_F(MyCharacterTest, FallsUnderGravityAndLands) {
  MyCharacter& character = Spawn({0, 5, 0});
  Run(1);
  EXPECT_FALSE(character.isGrounded());
  EXPECT_LT(character.velocity().y, 0.0f);
  const int frames = RunUntil([&] { return character.isGrounded(); }, 200);
  // Free fall from 5 takes sqrt(2 * 5 / gravity) seconds, turned into frames; a gravity of 10
  // would give 1 s, or 50 frames. The tolerance of 3 covers the frame already run, the skin gap
  // and stepwise integration.
  const float expected = std::sqrt(2.0f * 5.0f / character.settings().gravity) / static_cast<float>(kFrame);
  EXPECT_NEAR(static_cast<float>(frames), expected, 3.0f);
  EXPECT_NEAR(At(character).y, kSkin, 0.01f);
  // Running on after the landing catches a character that sinks into the floor or bounces off it.
  Run(20);
  EXPECT_NEAR(At(character).y, kSkin, 0.01f);
  EXPECT_TRUE(character.isGrounded());
}

TEST_F(MyCharacterTest, JumpsToItsJumpHeightOncePerPress) {
  MyCharacter& character = Spawn({0, 0.5f, 0});
  Run(30);
  const float ground = At(character).y;
  EXPECT_NEAR(ground, kSkin, 0.01f);
  character.SetJumpInput(true);
  float apex = ground;
  // The predicate also records the highest point, as it is called after every frame of the flight.
  const int frames = RunUntil(
      [&] {
        apex = std::max(apex, At(character).y);
        return character.isGrounded();
      },
      200);
  // If the jump never started, the first frame would already be grounded and RunUntil would return
  // 1.
  ASSERT_GT(frames, 10);
  EXPECT_NEAR(apex - ground, character.settings().jumpHeight, 0.05f);
  // Still held: no second jump.
  Run(30);
  EXPECT_TRUE(character.isGrounded());
  EXPECT_NEAR(At(character).y, ground, 1e-3f);
  // The release needs a frame of its own, so that the character sees the button up before the next
  // press.
  character.SetJumpInput(false);
  Run(1);
  character.SetJumpInput(true);
  // Five frames are 0.1 s, enough to be well off the ground but too short to have landed again.
  Run(5);
  EXPECT_GT(At(character).y, ground + 0.3f);
}

TEST_F(MyCharacterTest, StepsUpLowLedgesAndWalksUpGentleSlopesOnly) {
  struct Case {
    const char* name;
    float stepHeight;    // a block at x >= 1 when positive
    float slopeDegrees;  // else a ramp starting at x = 1
    bool climbs;
  };
  const std::vector<Case> cases = {
      {"low step", 0.2f, 0.0f, true},
      {"high block", 0.5f, 0.0f, false},
      {"gentle ramp", 0.0f, 30.0f, true},
      {"steep ramp", 0.0f, 60.0f, false},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case on its own strip of the floor.
    const float z = 10.0f * static_cast<float>(index++);
    if (c.stepHeight > 0.0f) {
      Box("Step", {4, c.stepHeight * 0.5f, z}, {6, c.stepHeight, 4});
    } else {
      const float angle = glm::radians(c.slopeDegrees);
      const glm::vec3 along(std::cos(angle), std::sin(angle), 0.0f);
      const glm::vec3 normal(-std::sin(angle), std::cos(angle), 0.0f);
      // Places the box so that the lower edge of its top face lies at x = 1, y = 0: half its
      // length up the slope, then half its thickness down along the normal. At 30 degrees the
      // centre is near x = 5.58, y = 2.07.
      const glm::vec3 center = glm::vec3(1, 0, z) + along * 5.0f - normal * 0.5f;
      Box("Ramp", center, {10, 1, 4}, glm::angleAxis(angle, glm::vec3(0, 0, 1)));
    }
    MyCharacter& character = Spawn({0, 0, z}, 90.0f);
    character.SetMoveInput({0, 1});
    Run(50);
    // Climbing needs both progress and height, so passing through the obstacle fails on y. A
    // blocked character must stay before x = 1, where the step's face and the ramp begin.
    if (c.climbs) {
      EXPECT_GT(At(character).x, 2.5f);
      EXPECT_GT(At(character).y, 0.15f);
    } else {
      EXPECT_LT(At(character).x, 1.0f);
      EXPECT_LT(At(character).y, 0.1f);
    }
    EXPECT_TRUE(character.isGrounded());
  }
}

TEST_F(MyCharacterTest, CannotStandUpUnderALowCeiling) {
  // The underside has to lie between the crouched and the standing height, or one half of the test
  // would prove nothing.
  Box("Ceiling", {5, 1.9f, 0}, {4, 1, 6});  // underside at 1.4, between x = 3 and 7
  MyCharacter& character = Spawn({0, 0, 0}, 90.0f);
  character.SetMoveInput({0, 1});
  Run(75);
  EXPECT_LT(At(character).x, 3.0f);  // standing, it does not fit under

  character.SetCrouchInput(true);
  Run(40);
  EXPECT_TRUE(character.isCrouching());
  EXPECT_NEAR(character.currentHeight(), character.settings().crouchHeight, 1e-6f);
  EXPECT_GT(At(character).x, 3.5f);
  // Stops under the ceiling before letting go of crouch, so the character has to refuse to stand
  // for lack of headroom.
  character.SetMoveInput({0, 0});
  character.SetCrouchInput(false);
  Run(20);
  EXPECT_TRUE(character.isCrouching());
  EXPECT_NEAR(character.currentHeight(), character.settings().crouchHeight, 1e-6f);

  character.SetMoveInput({0, 1});
  // Crouch is no longer asked for, so the character should rise by itself as soon as there is
  // room, without a new input.
  const int frames = RunUntil([&] { return !character.isCrouching(); }, 200);
  ASSERT_GT(frames, 0);
  // The whole capsule must clear the ceiling's end at x = 7, so its centre has to be about a
  // radius past it.
  EXPECT_GT(At(character).x, 7.0f + character.settings().radius - 0.05f);
  EXPECT_NEAR(character.currentHeight(), character.settings().height, 1e-6f);
}

TEST_F(MyCharacterTest, ClimbsLaddersMarkedByLayerOrTag) {
  struct Case {
    const char* name;
    int layer;
    const char* tag;
  };
  // Either mark alone must be enough: the first row has no ladder tag and the second is not on the
  // ladder layer.
  const std::vector<Case> cases = {
      {"ladder layer", engine::layers::Ladder, "Untagged"},
      {"ladder tag", engine::layers::Default, "Ladder"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const float x = 10.0f * static_cast<float>(index++);
    Box("Wall", {x, 2.5f, 2.5f}, {2, 5, 1});  // face at z = 2
    // The trigger fills z = 1.2 to 2.0, right up to the wall, so a character walking forward
    // enters it before the wall stops it.
    TriggerBox("Ladder", {x, 2.5f, 1.6f}, {1, 5, 0.8f}, c.layer, c.tag);
    MyCharacter& character = Spawn({x, 0, 0});
    character.SetMoveInput({0, 1});
    ASSERT_GT(RunUntil([&] { return character.isClimbing(); }, 100), 0);
    EXPECT_FALSE(character.isGrounded());
    Run(50);
    EXPECT_EQ(character.climbingState(), ClimbingState::Grabbed);
    EXPECT_GT(At(character).y, 2.0f);
    EXPECT_NEAR(character.velocity().y, character.settings().climbingSpeed, 0.05f);
    EXPECT_LT(At(character).z, 2.0f - character.settings().radius + 0.01f);

    // Pulling back on a ladder climbs down, and the climb ends at the floor rather than by
    // dropping off high up.
    character.SetMoveInput({0, -1});
    ASSERT_GT(RunUntil([&] { return !character.isClimbing(); }, 200), 0);
    Run(5);
    EXPECT_TRUE(character.isGrounded());
    EXPECT_LT(At(character).y, 0.05f);
  }
}

TEST_F(MyCharacterTest, WallWithoutLadderIsNotClimbed) {
  Box("Wall", {0, 2.5f, 2.5f}, {2, 5, 1});
  // Same shape and place as the ladder above, but with neither mark, so only the layer and tag can
  // explain a different result.
  TriggerBox("Zone", {0, 2.5f, 1.6f}, {1, 5, 0.8f}, engine::layers::Trigger);
  MyCharacter& character = Spawn({0, 0, 0});
  character.SetMoveInput({0, 1});
  Run(100);
  EXPECT_FALSE(character.isClimbing());
  EXPECT_LT(At(character).y, 0.05f);
}

TEST_F(MyCharacterTest, WithoutControlInputIsIgnoredButGravityStillActs) {
  MyCharacter& character = Spawn({0, 2, 0});
  character.SetCrouchInput(true);
  Run(5);
  EXPECT_TRUE(character.isCrouching());
  character.AllowControlPlayer(false);
  EXPECT_FALSE(character.CanControl());
  // Set while control is off: it must have no effect now, yet it is kept. Once control returns,
  // the walk below is driven by this same input.
  character.SetInput({{0, 1}, true, true, true});
  Run(100);
  EXPECT_TRUE(character.isGrounded());
  EXPECT_NEAR(At(character).x, 0.0f, 1e-4f);
  EXPECT_NEAR(At(character).z, 0.0f, 1e-4f);
  EXPECT_NEAR(At(character).y, kSkin, 0.01f);
  EXPECT_FALSE(character.isCrouching());
  EXPECT_FALSE(character.isSprinting());
  character.Look(90.0f, 10.0f);
  EXPECT_EQ(character.yaw(), 0.0f);

  character.AllowControlPlayer(true);
  EXPECT_EQ(character.movementMode(), MovementMode::Walking);
  Run(20);
  EXPECT_GT(At(character).z, 0.5f);

  character.SetEnabled(false);
  EXPECT_FALSE(character.CanControl());

  // Movement mode None holds it in the air.
  MyCharacter& held = Spawn({5, 3, 0});
  held.SetMovementMode(MovementMode::None);
  Run(20);
  EXPECT_EQ(At(held), glm::vec3(5, 3, 0));
  // Granting control also takes the character out of mode None, so it starts to fall without
  // another SetMovementMode call.
  held.AllowControlPlayer(true);
  Run(5);
  EXPECT_LT(At(held).y, 3.0f);
}

TEST_F(MyCharacterTest, SetPositionTeleportsTurnsAndLevelsTheView) {
  MyCharacter& character = Spawn({0, 0, 0});
  GameObject& pivot = device_.CreateObject("Pivot", &character.gameObject());
  pivot.transform().SetLocalPosition({0, 1.6f, 0});
  character.SetViewPivot(&pivot.transform());
  character.Look(0.0f, 30.0f);
  character.SetMoveInput({0, 1});
  Run(10);

  GameObject& spawn = device_.CreateObject("Spawn");
  spawn.transform().SetPositionAndRotation({10, 0, -4}, engine::Euler(0, 90, 0));
  // Takes position and heading from the target and drops the pitch. The results are checked before
  // any frame runs, so the move must be immediate; the exact comparison also rules out a skin
  // offset.
  character.SetPosition(spawn.transform());
  EXPECT_EQ(At(character), glm::vec3(10, 0, -4));
  EXPECT_NEAR(character.yaw(), 90.0f, 1e-3f);
  EXPECT_EQ(character.pitch(), 0.0f);
  EXPECT_NEAR(engine::Angle(pivot.transform().localRotation(), glm::quat(1, 0, 0, 0)), 0.0f, 1e-3f);
  Run(25);
  // Walking on along the new heading.
  EXPECT_GT(At(character).x, 11.5f);
  EXPECT_NEAR(At(character).z, -4.0f, 1e-3f);

  // Crouching lowers the view pivot by the height it loses.
  character.SetCrouchInput(true);
  Run(1);
  const MovementSettings& settings = character.settings();
  EXPECT_NEAR(pivot.transform().localPosition().y, 1.6f - (settings.height - settings.crouchHeight), 1e-5f);
}

TEST_F(MyCharacterTest, OthersRaysHitTheCapsuleAndItsLayerCanHideIt) {
  MyCharacter& character = Spawn({0, 0, 5});
  Run(2);
  const auto hit = engine::Physics::Raycast({0, 1, 0}, {0, 0, 1}, 20.0f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(&hit->collider->gameObject(), &character.gameObject());
  character.gameObject().SetLayer(engine::layers::IgnoreRaycast);
  Run(1);
  // The ray passes no layer mask, so it is the default one that leaves out IgnoreRaycast.
  EXPECT_FALSE(engine::Physics::Raycast({0, 1, 0}, {0, 0, 1}, 20.0f));
}

}  // namespace
}  // namespace tavro::movement
