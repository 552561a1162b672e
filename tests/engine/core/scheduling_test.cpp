/*
 * Tests the time-driven calls of a device: one-off delays, repeating invocations and fixed steps.
 * Callbacks store the frame number or a count, the device is stepped by known amounts, and the
 * results are compared with exact frames. Calls run on the first step whose time reaches their due
 * time, with rounding in the summed time tolerated. Most tests use a fresh device, because frame
 * numbers count from its creation.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/delay_queue.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/invoke_scheduler.h"
#include "platform/engine/scenes.h"
#include "platform/engine/time.h"
#include "tests/engine/frame_steps.h"

namespace tavro::engine {
namespace {

using ::testing::ElementsAre;

TEST(DelayedCalls, RunOnTheFirstStepWhoseTimeReachesTheDelay) {
  struct Case {
    double dt;
    float delay;
    std::int64_t frame;
  };
  // 300 x 1/60 and 15 x 1/3 sum to a hair under 5 in floating point; both must still count as 5.
  for (const Case& c : {Case{1.0 / 60.0, 5.0f, 300}, Case{1.0 / 3.0, 5.0f, 15}, Case{0.0166667, 5.0f, 300},
                        Case{0.1, 0.25f, 3}, Case{1.0 / 60.0, 0.0f, 1}}) {
    Device device;
    // Stays -1 if the call never runs.
    std::int64_t ranAt = -1;
    device.Delay(c.delay, [&] { ranAt = Time::frameCount(); });
    // Five extra steps let a late call show its actual frame. With steps of 0.1 and a delay of
    // 0.25, time passes 0.2 on frame 2 and reaches the due time at 0.3 on frame 3.
    StepFor(device, static_cast<int>(c.frame) + 5, c.dt);
    EXPECT_EQ(ranAt, c.frame) << "dt " << c.dt << " delay " << c.delay;
  }
}

TEST(DelayedCalls, SameTimeCallsRunInSchedulingOrderAndNewOnesWaitAFrame) {
  Device device;
  std::vector<std::string> log;
  device.Delay(1.0f, [&] {
    log.push_back("first @" + std::to_string(Time::frameCount()));
    // Already due when it is scheduled, but it must wait for frame 61. Running it in the same pass
    // would let a call that reschedules itself with no delay loop forever.
    device.Delay(0.0f, [&] { log.push_back("scheduled by first @" + std::to_string(Time::frameCount())); });
  });
  device.Delay(1.0f, [&] { log.push_back("second @" + std::to_string(Time::frameCount())); });
  device.Delay(0.5f, [&] { log.push_back("earlier @" + std::to_string(Time::frameCount())); });
  StepFor(device, 62);
  EXPECT_THAT(log, ElementsAre("earlier @30", "first @60", "second @60", "scheduled by first @61"));
}

TEST(DelayedCalls, PendingCallsAreDroppedWhenANewSceneLoads) {
  Device device;
  int ran = 0;
  device.scenes().Register("Map", [&](Device& d) {
    d.Delay(0.1f, [&] { ran += 10; });  // made by the new scene: kept
  });
  device.Delay(1.0f, [&] { ran += 1; });
  device.LoadScene("Map");
  device.Step(kDt);
  // One call left: the old scene's was dropped and the new scene's was kept.
  EXPECT_EQ(device.delays().pending(), 1u);
  // Two seconds pass both delays, so a surviving old call would make the total 11.
  StepFor(device, 120);
  EXPECT_EQ(ran, 10);
}

TEST(DelayedCalls, BadArgumentsAreRefused) {
  DelayQueue queue;
  // NaN compares false with every number, so it could never be ordered among due times.
  EXPECT_THROW(queue.Schedule(0.0, std::nan(""), [] {}), std::invalid_argument);
  EXPECT_THROW(queue.Schedule(0.0, 1.0, nullptr), std::invalid_argument);
}

class Invoker : public Component {
 public:
  std::vector<std::int64_t> frames;
  void Begin(float first, float interval) {
    // The callback captures this, so the invocation must not outlive the component.
    InvokeRepeating(
        "tick", [this] { frames.push_back(Time::frameCount()); }, first, interval);
  }
};

TEST(RepeatingInvocation, FiresOnAFixedGridAfterTheFirstDelay) {
  Device device;
  auto& invoker = device.CreateObject("a").AddComponent<Invoker>();
  invoker.Begin(1.0f, 0.1f);
  StepFor(device, 60 + 30);
  // 1 s, then every 0.1 s (6 frames at 60 fps) without drift.
  EXPECT_THAT(invoker.frames, ElementsAre(60, 66, 72, 78, 84, 90));
}

TEST(RepeatingInvocation, StaysOnTheGridThroughALongMatch) {
  Device device;
  auto& invoker = device.CreateObject("a").AddComponent<Invoker>();
  invoker.Begin(1.0f, 0.1f);
  StepFor(device, 60 * 60 * 10);  // ten minutes
  // 36000 frames make 600 s. Calls at 1.0, 1.1 and so on up to 600.0 are 5990 intervals plus the
  // first call.
  ASSERT_EQ(invoker.frames.size(), 5991u);
  for (std::size_t i = 1; i < invoker.frames.size(); ++i) {
    // Adding up rounded intervals would sooner or later give a gap of 5 or 7 frames; ASSERT stops
    // at the first one.
    ASSERT_EQ(invoker.frames[i] - invoker.frames[i - 1], 6) << "call " << i;
  }
}

TEST(RepeatingInvocation, WorksOffABacklogOneCallPerFrame) {
  Device device;
  auto& invoker = device.CreateObject("a").AddComponent<Invoker>();
  invoker.Begin(0.0f, 0.1f);
  device.Step(0.35);  // due at 0, 0.1, 0.2, 0.3
  EXPECT_EQ(invoker.frames.size(), 1u);
  // Steps of zero length add no time, so these three calls come from the backlog alone. The next
  // call is due at 0.4, so one more step adds nothing.
  StepFor(device, 3, 0.0);
  EXPECT_EQ(invoker.frames.size(), 4u);
  device.Step(0.0);
  EXPECT_EQ(invoker.frames.size(), 4u);
}

TEST(RepeatingInvocation, KeepsRunningWhileDisabledAndStopsWithItsComponent) {
  Device device;
  GameObject& object = device.CreateObject("a");
  auto& invoker = object.AddComponent<Invoker>();
  int calls = 0;
  invoker.InvokeRepeating(
      "tick", [&] { ++calls; }, 0.1f, 0.1f);
  invoker.SetEnabled(false);
  object.SetActive(false);
  // Time reaches the first due time with both the component and its object switched off, and the
  // call still happens.
  device.Step(0.1);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(invoker.IsInvoking("tick"));

  device.Destroy(invoker);
  device.Step(0.1);  // still called: destruction comes at the end of this frame
  EXPECT_EQ(calls, 2);
  for (int i = 0; i < 5; ++i) device.Step(0.1);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(device.invokes().active(), 0u);
}

TEST(RepeatingInvocation, CancelByNameStopsOnlyThatOne) {
  Device device;
  auto& invoker = device.CreateObject("a").AddComponent<Invoker>();
  int other = 0;
  invoker.Begin(0.0f, 0.1f);
  invoker.InvokeRepeating(
      "other", [&] { ++other; }, 0.0f, 0.1f);
  // Calls are due at 0 and at 0.1, but one frame makes one call for each invocation, so both
  // counts are 1 here. Three more steps bring the other one to 4.
  device.Step(0.1);
  invoker.CancelInvoke("tick");
  EXPECT_FALSE(invoker.IsInvoking("tick"));
  EXPECT_TRUE(invoker.IsInvoking("other"));
  StepFor(device, 3, 0.1);
  EXPECT_EQ(invoker.frames.size(), 1u);
  EXPECT_EQ(other, 4);
  // An interval of zero would never move the due time forward.
  EXPECT_THROW(invoker.InvokeRepeating([] {}, 0.0f, 0.0f), std::invalid_argument);
}

TEST(Clock, FixedStepsFollowTheAccumulatedTime) {
  Device device;
  int fixedSteps = 0;
  const Subscription counter = device.AddSystem(SystemPhase::FixedStep, [&](float dt) {
    // Also holds during the scaled step below: the time scale changes how many fixed steps run,
    // not their length.
    EXPECT_FLOAT_EQ(dt, 0.02f);
    ++fixedSteps;
  });
  StepFor(device, 60);  // one second
  EXPECT_EQ(fixedSteps, 50);
  device.Step(0.1);
  EXPECT_EQ(fixedSteps, 55);
  device.clock().SetTimeScale(0.5f);
  // Half speed turns 0.1 s into 0.05 s, which holds two steps of 0.02 and leaves 0.01 for later.
  // The clock then reads 1 + 0.1 + 0.05 = 1.15.
  device.Step(0.1);
  EXPECT_EQ(fixedSteps, 57);  // 0.05 s of game time (plus the remainder)
  EXPECT_NEAR(device.clock().time(), 1.15, 1e-9);
  EXPECT_THROW(device.Step(-0.1), std::invalid_argument);
  EXPECT_THROW(device.clock().SetFixedDeltaTime(0.0f), std::invalid_argument);
}

}  // namespace
}  // namespace tavro::engine
