/*
 * Exercises coroutine routines that are started on components and resumed by device steps. The
 * sample routines write to a log at each stage and hold a counted local, so a test sees both how
 * far a routine got and whether its frame was destroyed. Starting a routine runs it at once to its
 * first wait; later stages run inside device.Step. The tests cover nesting, the ways of stopping,
 * the timing of waits, exceptions and refused starts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/routine.h"
#include "platform/engine/routine_runner.h"
#include "platform/engine/time.h"
#include "tests/engine/frame_steps.h"

namespace tavro::engine {
namespace {

using ::testing::ElementsAre;

// Counts how many live; a routine's locals of this type show whether its
// frame was destroyed.
struct Tracked {
  explicit Tracked(int& live) : live_(&live) { ++*live_; }
  // Copying is disabled so that each local changes the count exactly once up and once down.
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  ~Tracked() { --*live_; }
  int* live_;
};

class Host : public Component {};

// Coroutine frames keep reference parameters as references, so the log and the counter must
// outlive the routine.
Routine Child(std::vector<std::string>& log, int& live) {
  Tracked local(live);
  log.push_back("child begins");
  co_await WaitForSeconds{1.0f};
  log.push_back("child ends");
}

Routine Parent(std::vector<std::string>& log, int& live) {
  Tracked local(live);
  log.push_back("parent begins");
  // Parent stays suspended until Child has finished, and both frames exist meanwhile, which is why
  // the tests see a live count of 2.
  co_await Child(log, live);
  log.push_back("parent resumes");
  co_await NextFrame{};
  log.push_back("parent ends");
}

// The object comes from the device and the host from the object, so these members must stay in
// this order.
struct RoutineFixture : ::testing::Test {
  Device device;
  GameObject& object = device.CreateObject("host");
  Host& host = object.AddComponent<Host>();
  std::vector<std::string> log;
  int live = 0;

  // Adding 0.5 rounds to the nearest whole frame; plain truncation could lose one when the
  // division lands just below an integer. At 60 frames a second, 1.1 s becomes 66 steps.
  void StepSeconds(double seconds) { StepFor(device, static_cast<int>(seconds / kDt + 0.5)); }
};

TEST_F(RoutineFixture, NestedRoutineRunsToCompletionInsideItsCaller) {
  const RoutineHandle handle = host.StartRoutine(Parent(log, live));
  EXPECT_THAT(log, ElementsAre("parent begins", "child begins"));  // ran at once to the first wait
  EXPECT_EQ(live, 2);
  StepSeconds(1.0);
  // The child's end and the parent's resumption fall in the same step; the parent does not lose a
  // frame when a nested routine returns.
  EXPECT_THAT(log, ElementsAre("parent begins", "child begins", "child ends", "parent resumes"));
  EXPECT_EQ(live, 1);  // the child's frame is gone
  device.Step(kDt);
  EXPECT_EQ(log.back(), "parent ends");
  EXPECT_EQ(live, 0);
  EXPECT_FALSE(host.IsRunning(handle));
  EXPECT_EQ(device.routines().running(), 0u);
}

enum class StopBy { Disable, Deactivate, Destroy, StopRoutine, StopByName, StopAll };

class RoutineStopTest : public RoutineFixture, public ::testing::WithParamInterface<StopBy> {};

TEST_P(RoutineStopTest, StoppingDestroysEveryFrameAndItsLocals) {
  // Started under a name for all parameters, so that the stop by name has something to match.
  const RoutineHandle handle = host.StartRoutine("blink", Parent(log, live));
  StepSeconds(0.5);  // suspended inside the child
  // Both frames must exist before the stop, otherwise the zero count afterwards would prove
  // nothing.
  ASSERT_EQ(live, 2);
  switch (GetParam()) {
    case StopBy::Disable: host.SetEnabled(false); break;
    case StopBy::Deactivate: object.SetActive(false); break;
    case StopBy::Destroy: device.Destroy(object); break;
    case StopBy::StopRoutine: host.StopRoutine(handle); break;
    case StopBy::StopByName: host.StopRoutine("blink"); break;
    case StopBy::StopAll: host.StopAllRoutines(); break;
  }
  if (GetParam() == StopBy::Destroy) {
    EXPECT_EQ(live, 2);  // destruction waits for the end of the frame
    device.Step(kDt);
  }
  EXPECT_EQ(live, 0);
  // Runs well past the child's one-second wait, so a routine that survived would have added to the
  // log.
  StepSeconds(2.0);
  EXPECT_THAT(log, ElementsAre("parent begins", "child begins"));  // never resumed
}

INSTANTIATE_TEST_SUITE_P(Ways, RoutineStopTest,
                         ::testing::Values(StopBy::Disable, StopBy::Deactivate, StopBy::Destroy, StopBy::StopRoutine,
                                           StopBy::StopByName, StopBy::StopAll));

TEST_F(RoutineFixture, StopByAnotherNameLeavesItRunning) {
  host.StartRoutine("blink", Parent(log, live));
  host.StopRoutine("fade");
  // The child wakes on frame 60 and the parent ends on frame 61, so 66 steps are enough.
  StepSeconds(1.1);
  EXPECT_EQ(live, 0);
  EXPECT_EQ(log.back(), "parent ends");
}

// The text is taken by value because the routine uses it after a suspension, when a temporary made
// by the caller is already gone.
Routine WaitsThenLogs(std::vector<std::string>& log, float seconds, std::string text) {
  co_await WaitForSeconds{seconds};
  log.push_back(std::move(text) + " at frame " + std::to_string(Time::frameCount()));
}

TEST_F(RoutineFixture, WaitForSecondsResumesOnTheFirstFrameReachingIt) {
  host.StartRoutine(WaitsThenLogs(log, 5.0f, "five"));
  host.StartRoutine(WaitsThenLogs(log, 0.0f, "zero"));
  StepSeconds(5.0);  // 300 frames
  // A wait of zero still suspends: it logs on frame 1, not during StartRoutine.
  EXPECT_THAT(log, ElementsAre("zero at frame 1", "five at frame 300"));
}

Routine FrameSteps(std::vector<std::string>& log) {
  log.push_back("start " + std::to_string(Time::frameCount()));
  co_await EndOfFrame{};
  log.push_back("end of frame " + std::to_string(Time::frameCount()));
  co_await NextFrame{};
  log.push_back("next frame " + std::to_string(Time::frameCount()));
  co_await NextFrame{};
  log.push_back("next frame " + std::to_string(Time::frameCount()));
}

TEST_F(RoutineFixture, FrameWaitsResumeOncePerFrame) {
  device.Step(kDt);
  // The first stage runs inside StartRoutine, outside any step, and reads the static Time; the
  // scope ties that read to this device.
  const Device::Scope scope(device);
  host.StartRoutine(FrameSteps(log));
  // These are frames 2 to 5. Each wait uses one of the first three, starting with the end of frame
  // 2, and frame 5 must add nothing.
  for (int i = 0; i < 4; ++i) device.Step(kDt);
  EXPECT_THAT(log, ElementsAre("start 1", "end of frame 2", "next frame 3", "next frame 4"));
}

class StopsItself : public Component {
 public:
  // Must be set before Run is started, because the routine dereferences it at once.
  int* live = nullptr;
  Routine Run() {
    Tracked local(*live);
    co_await NextFrame{};
    StopAllRoutines();  // while running: takes effect at the next suspension
    co_await NextFrame{};
    ADD_FAILURE() << "resumed after stopping itself";
  }
};

TEST(Routines, StoppingItselfWhileRunningEndsAtTheNextSuspension) {
  Device device;
  auto& component = device.CreateObject("a").AddComponent<StopsItself>();
  int live = 0;
  component.live = &live;
  component.StartRoutine(component.Run());
  device.Step(kDt);
  EXPECT_EQ(live, 0);
  // A routine that was still alive would resume here and reach the ADD_FAILURE.
  device.Step(kDt);
}

Routine Throws() {
  // Waiting first moves the throw out of StartRoutine and into the following step.
  co_await NextFrame{};
  throw std::runtime_error("routine failed");
}

TEST(Routines, ExceptionLeavesTheStepAndEndsTheRoutine) {
  Device device;
  auto& host = device.CreateObject("a").AddComponent<Host>();
  host.StartRoutine(Throws());
  EXPECT_THROW(device.Step(kDt), std::runtime_error);
  EXPECT_EQ(device.routines().running(), 0u);
  EXPECT_NO_THROW(device.Step(kDt));
}

TEST(Routines, StartingOnAnInactiveComponentIsRefused) {
  Device device;
  GameObject& object = device.CreateObject("a");
  auto& host = object.AddComponent<Host>();
  host.SetEnabled(false);
  EXPECT_THROW(host.StartRoutine(Throws()), std::logic_error);
  // Enabled again so that the second refusal comes from the inactive object alone.
  host.SetEnabled(true);
  object.SetActive(false);
  EXPECT_THROW(host.StartRoutine(Throws()), std::logic_error);
}

}  // namespace
}  // namespace tavro::engine
