/*
 * Tests tweens, which change a value or an object's pose over time as the device is stepped.
 * Setters and completion callbacks write to local variables, which the tests compare after known
 * amounts of time. Object tweens are bound to their object, and a value tween can be bound through
 * its target option; that link decides what a kill by object reaches. Several cases look at the
 * last frame, where the end value must be exact and completion must come once.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/trigonometric.hpp>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/tween.h"

namespace tavro::engine {
namespace {

TEST(Tweens, EaseCurvesStartAtZeroAndEndAtOne) {
  for (Ease ease : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::InCubic, Ease::OutCubic,
                    Ease::InOutCubic, Ease::InOutSine, Ease::OutBack}) {
    EXPECT_NEAR(ApplyEase(ease, 0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(ApplyEase(ease, 1.0f), 1.0f, 1e-6f);
  }
  // Compared at a point inside the range, since the end points are the same for all the curves.
  EXPECT_FLOAT_EQ(ApplyEase(Ease::Linear, 0.25f), 0.25f);
  EXPECT_GT(ApplyEase(Ease::OutBack, 0.8f), 1.0f);  // overshoots
}

TEST(Tweens, FloatTweenWaitsForItsDelayAndCompletesOnceOnItsEnd) {
  Device device;
  std::vector<float> values;
  int completed = 0;
  device.tweens().Float(0.0f, 10.0f, 1.0f, [&](float v) { values.push_back(v); },
                        {.ease = Ease::Linear, .delay = 0.5f, .onComplete = [&] { ++completed; }});
  // Five steps use up exactly the 0.5 s delay, and the setter must not have been called even with
  // the start value.
  for (int i = 0; i < 5; ++i) device.Step(0.1);
  EXPECT_TRUE(values.empty());
  device.Step(0.1);  // 0.6 s: 0.1 into the tween
  ASSERT_EQ(values.size(), 1u);
  EXPECT_NEAR(values.back(), 1.0f, 1e-4f);
  // Runs to 1.8 s, past the end at 1.5 s, so the last value shows the clamp and the counter shows
  // that completion is not repeated.
  for (int i = 0; i < 12; ++i) device.Step(0.1);
  EXPECT_FLOAT_EQ(values.back(), 10.0f);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(device.tweens().active(), 0u);
}

TEST(Tweens, ObjectTweensMoveFromWhereTheObjectIsAndDieWithIt) {
  Device device;
  GameObject& box = device.CreateObject("box");
  box.transform().SetPosition({1, 0, 0});
  bool completed = false;
  device.tweens().Move(box, {3, 0, 0}, 1.0f, {.ease = Ease::Linear, .onComplete = [&] { completed = true; }});
  // Half of the way from the current x of 1 to the target of 3 is 2; starting from the origin
  // would give 1.5.
  device.Step(0.5);
  EXPECT_NEAR(box.transform().position().x, 2.0f, 1e-5f);
  device.Destroy(box);
  device.Step(0.1);
  EXPECT_EQ(device.tweens().active(), 0u);
  // Goes past the planned end. The tween died with its object, so completion must not be reported.
  device.Step(1.0);
  EXPECT_FALSE(completed);
}

TEST(Tweens, KillByTargetWithOrWithoutCompleting) {
  Device device;
  GameObject& panel = device.CreateObject("panel");
  glm::vec4 colour(0.0f);
  int completions = 0;
  device.tweens().Colour(glm::vec4(0), glm::vec4(1), 1.0f, [&](const glm::vec4& c) { colour = c; },
                         {.onComplete = [&] { ++completions; }, .target = &panel});
  const TweenId shake = device.tweens().Shake(panel, 1.0f, {1, 1, 1});
  device.Step(0.2);
  EXPECT_NE(panel.transform().localPosition(), glm::vec3(0));
  // Completing jumps to the final state at once, without another step: the colour reaches 1 and
  // its callback runs during this call.
  device.tweens().Kill(panel, /*complete=*/true);
  EXPECT_EQ(colour, glm::vec4(1));
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(panel.transform().localPosition(), glm::vec3(0));  // a shake ends where it began
  EXPECT_FALSE(device.tweens().IsActive(shake));

  const TweenId fade = device.tweens().Float(1, 0, 1, [](float) {}, {.target = &panel});
  device.tweens().Kill(fade);
  EXPECT_FALSE(device.tweens().IsActive(fade));
  // Lets the time run on to show that the completed tween does not report a second time.
  device.Step(1.0);
  EXPECT_EQ(completions, 1);
}

TEST(Tweens, CallbacksMayStartAndKillTweens) {
  Device device;
  std::vector<float> second;
  // Declared before the assignment because the callback captures it by reference and reads the id
  // when it runs, after Float has returned.
  TweenId first = 0;
  first = device.tweens().Float(0, 1, 0.1f, [&](float) {}, {.onComplete = [&] {
                                  device.tweens().Float(5, 6, 0.1f, [&](float v) { second.push_back(v); },
                                                        {.ease = Ease::Linear});
                                  // Kills the tween whose own completion is running, so the update
                                  // loop has to cope with its entries changing underneath it.
                                  device.tweens().Kill(first);
                                }});
  device.Step(0.1);
  EXPECT_TRUE(second.empty());  // started by a callback: moves from the next update on
  // The second tween gets its full 0.1 s in this step, which takes it from 5 to 6.
  device.Step(0.1);
  ASSERT_FALSE(second.empty());
  EXPECT_FLOAT_EQ(second.back(), 6.0f);
}

// Float frame times that sum to the duration only up to rounding (60 x 1/60)
// still finish on the frame that reaches it, not one frame late.
TEST(Tweens, FinishOnTheFrameWhoseTimesSumToTheDuration) {
  for (const int frames : {3, 7, 60, 144}) {
    Device device;
    int completedOn = 0;
    // Declared outside the loop so that the completion callback can read the current frame.
    int frame = 0;
    device.tweens().Float(0.0f, 1.0f, 1.0f, [](float) {}, {.onComplete = [&] { completedOn = frame; }});
    // One step more than needed, so a late finish would be reported as frames + 1 instead of 0.
    for (frame = 1; frame <= frames + 1; ++frame) device.Step(1.0 / frames);
    EXPECT_EQ(completedOn, frames) << frames;
  }
}

// A rotation shake swings the local rotation and ends where it started;
// a local rotation tween turns the object relative to its parent.
TEST(Tweens, RotationShakeReturnsToItsStartAndLocalRotateIgnoresTheParent) {
  Device device;
  GameObject& parent = device.CreateObject("Parent");
  parent.transform().SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
  GameObject& child = device.CreateObject("Child", &parent);
  const glm::quat start = glm::angleAxis(glm::radians(20.0f), glm::vec3(1, 0, 0));
  child.transform().SetLocalRotation(start);
  device.tweens().ShakeRotation(child, 0.5f, {5.0f, 5.0f, 5.0f}, 10, 90.0f);
  float largest = 0.0f;
  // Thirty frames of 1/60 s cover the whole 0.5 s of the shake.
  for (int i = 0; i < 30; ++i) {
    device.Step(1.0 / 60.0);
    // Multiplying by the inverse of the start leaves just the rotation away from it, and its angle
    // is the size of the swing. The largest one is kept because a single frame may pass close to
    // the start.
    largest = std::max(largest, glm::degrees(glm::angle(glm::inverse(start) * child.transform().localRotation())));
  }
  EXPECT_GT(largest, 1.0f);
  EXPECT_LT(glm::degrees(glm::angle(glm::inverse(start) * child.transform().localRotation())), 1e-3f);

  // The final true selects local space. The target is the identity (w comes first), so the local
  // rotation must end at zero; a world-space tween would leave it 90 degrees off under the turned
  // parent.
  device.tweens().Rotate(child, glm::quat(1, 0, 0, 0), 0.1f, {}, true);
  for (int i = 0; i < 6; ++i) device.Step(1.0 / 60.0);
  EXPECT_LT(glm::degrees(glm::angle(child.transform().localRotation())), 1e-3f);
}

}  // namespace
}  // namespace tavro::engine
