/*
 * Exercises the device as the owner of a world, a clock, services, systems and a work queue,
 * mostly by stepping it and reading what was recorded. Stepping makes a device current for the
 * duration and then puts back whatever was current before. Several tests log from destructors or
 * callbacks, so the logs are declared ahead of the device that writes to them. Two tests involve
 * real time or threads; the others depend only on the steps they take.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/run_loop.h"
#include "platform/engine/time.h"
#include "platform/engine/work_queue.h"
#include "platform/engine/world.h"
#include "tests/engine/core/recorder.h"
#include "tests/engine/frame_steps.h"

namespace tavro::engine {
namespace {

using ::testing::ElementsAre;

// Notes which device is current whenever it updates.
class SeesCurrent : public Component {
 public:
  std::vector<Device*> seen;

 private:
  void Update() override { seen.push_back(Device::CurrentOrNull()); }
};

// Steps two devices in turn to show that objects, frame counts and the current device do not leak
// from one to the other.
TEST(Devices, TwoDevicesInOneThreadKeepSeparateWorldsAndCurrent) {
  Device a(DeviceOptions{.name = "A"});
  Device b(DeviceOptions{.name = "B"});
  auto& inA = a.CreateObject("player").AddComponent<SeesCurrent>();
  auto& inB = b.CreateObject("player").AddComponent<SeesCurrent>();
  b.CreateObject("only in B");

  EXPECT_EQ(Device::CurrentOrNull(), nullptr);
  // With no device current, CurrentOrNull gives null while Current throws, so code that cannot
  // work without a device fails at once.
  EXPECT_THROW(Device::Current(), std::logic_error);
  a.Step(kDt);
  b.Step(kDt);
  a.Step(kDt);
  EXPECT_THAT(inA.seen, ElementsAre(&a, &a));
  EXPECT_THAT(inB.seen, ElementsAre(&b));
  EXPECT_EQ(Device::CurrentOrNull(), nullptr);  // restored after each step
  EXPECT_EQ(a.Find("only in B"), nullptr);
  // A holds just its player, while b also holds the extra object, which a could not find by name
  // above.
  EXPECT_EQ(a.world().objectCount(), 1u);
  EXPECT_EQ(b.world().objectCount(), 2u);
  EXPECT_EQ(a.clock().frameCount(), 2);
  EXPECT_EQ(b.clock().frameCount(), 1);

  {
    // Scopes nest like a stack: leaving the inner one brings back a, and leaving the outer one
    // brings back null.
    const Device::Scope outer(a);
    {
      const Device::Scope inner(b);
      EXPECT_EQ(&Device::Current(), &b);
      a.Step(kDt);  // a step inside a scope restores the scope's device
      EXPECT_EQ(&Device::Current(), &b);
    }
    EXPECT_EQ(&Device::Current(), &a);
  }
  EXPECT_EQ(Device::CurrentOrNull(), nullptr);
}

// The seed alone decides the draws: a and b share 7 and agree on the first value, while c with 8
// differs.
TEST(Devices, SameSeedGivesTheSameRandomDraws) {
  Device a(DeviceOptions{.seed = 7});
  Device b(DeviceOptions{.seed = 7});
  Device c(DeviceOptions{.seed = 8});
  const auto first = a.Random()();
  EXPECT_EQ(first, b.Random()());
  EXPECT_NE(first, c.Random()());
}

// A service whose destructor leaves a trace, so the order of destruction can be read from the log.
struct Physics {
  explicit Physics(std::vector<std::string>& log) : log(&log) {}
  ~Physics() { log->push_back("physics gone"); }
  std::vector<std::string>* log;
};
struct Prefs {
  explicit Prefs(std::vector<std::string>& log) : log(&log) {}
  ~Prefs() { log->push_back("prefs gone"); }
  std::vector<std::string>* log;
};

// Uses a service in OnDestroy, as a collider does with the physics world.
class UsesPhysics : public Component {
 private:
  void OnDestroy() override { device().Get<Physics>().log->push_back("component gone"); }
};

TEST(Devices, ServicesByTypeAreDestroyedInReverseAfterTheObjects) {
  // Lives outside the inner block because the device's destruction at the end of that block still
  // writes to it.
  std::vector<std::string> log;
  {
    Device device;
    // Find reports a missing service as null, while Get treats it as an error and throws.
    EXPECT_EQ(device.Find<Physics>(), nullptr);
    EXPECT_THROW((void)device.Get<Physics>(), std::logic_error);
    Physics& physics = device.Emplace<Physics>(log);
    // Set hands over an existing object and Emplace builds one in place; both count as
    // registrations for the order of destruction.
    device.Set(std::make_unique<Prefs>(log));
    EXPECT_EQ(&device.Get<Physics>(), &physics);
    EXPECT_THROW(device.Emplace<Physics>(log), std::logic_error);
    log.clear();  // the refused duplicate was destroyed
    device.CreateObject("collider").AddComponent<UsesPhysics>();
  }
  // The component goes first, while the service it uses in OnDestroy still exists. Then the
  // services go in reverse: Prefs was added last and is destroyed before Physics.
  EXPECT_THAT(log, ElementsAre("component gone", "prefs gone", "physics gone"));
}

TEST(Devices, RemovedServiceIsGoneAndCanBeReplaced) {
  std::vector<std::string> log;
  Device device;
  device.Emplace<Prefs>(log);
  device.Remove<Prefs>();
  // Remove destroys the service at once instead of waiting for the device to end, which frees its
  // type for a second Emplace.
  EXPECT_THAT(log, ElementsAre("prefs gone"));
  EXPECT_EQ(device.Find<Prefs>(), nullptr);
  device.Emplace<Prefs>(log);
  EXPECT_NE(device.Find<Prefs>(), nullptr);
}

TEST(Devices, SystemsRunAtTheirPointsOfTheStep) {
  testing::Log log;
  Device device;
  device.CreateObject("a").AddComponent<testing::Recorder>(log, "a");
  // The subscriptions are kept in variables because a system stays registered only as long as its
  // subscription lives.
  const Subscription before = device.AddSystem(SystemPhase::BeforeUpdate, [&](float) { log.push_back("before"); });
  const Subscription fixed = device.AddSystem(SystemPhase::FixedStep, [&](float) { log.push_back("physics"); });
  Subscription after = device.AddSystem(SystemPhase::AfterLateUpdate, [&](float) { log.push_back("after"); });
  log.clear();
  // A step of 0.02 s makes exactly one fixed step due, so the fixed system shows up once, right
  // after the component's FixedUpdate.
  device.Step(0.02);
  EXPECT_THAT(log, ElementsAre("a.Start", "before", "a.FixedUpdate", "physics", "a.Update", "a.LateUpdate", "after"));
  after.Reset();
  log.clear();
  device.Step(0.01);
  // A step of 0.01 s is too short for a fixed step, Start has already run, and the reset system is
  // gone.
  EXPECT_THAT(log, ElementsAre("before", "a.Update", "a.LateUpdate"));
}

TEST(Devices, RealtimeLoopStepsEveryDeviceByTheElapsedTime) {
  Device a;
  Device b;
  Device* devices[] = {&a, &b};
  int checks = 0;
  const auto started = std::chrono::steady_clock::now();
  // The stop condition is asked before each frame. It returns false for checks 1 to 10 and true at
  // the 11th, which gives 10 frames.
  const long frames = RunRealtime(devices, 200.0, [&] { return ++checks > 10; });
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(frames, 10);
  EXPECT_EQ(a.clock().frameCount(), 10);
  EXPECT_EQ(b.clock().frameCount(), 10);
  // Ten frames at 200 per second take 0.05 s; the factor 0.9 lowers the bound to 0.045 s.
  EXPECT_GE(elapsed, 10 / 200.0 * 0.9);  // paced, not as fast as possible
  EXPECT_NEAR(a.clock().time(), elapsed, 0.05);
  EXPECT_THROW(RunRealtime(a, 0.0, [] { return true; }), std::invalid_argument);
}

TEST(Devices, ApplicationPauseIsAnnouncedOnChange) {
  Device device;
  std::vector<bool> seen;
  const Subscription s = device.ApplicationPause.Subscribe([&](bool paused) { seen.push_back(paused); });
  device.SetApplicationPaused(true);
  device.SetApplicationPaused(true);
  device.SetApplicationPaused(false);
  // The device starts unpaused, so the first call is a change. The repeated true is not, and stays
  // silent.
  EXPECT_THAT(seen, ElementsAre(true, false));
}

TEST(WorkQueue, WorkFromOtherThreadsRunsOnTheDeviceThreadInPostOrder) {
  Device device;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  // Needs no lock: the queued work appends on the device thread alone, and the test reads after
  // the step.
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> offThread{0};
  const auto deviceThread = std::this_thread::get_id();
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is copied because the loop changes it while the threads run; the rest is
    // shared by reference.
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        device.workQueue().Post([&, t, i] {
          if (std::this_thread::get_id() != deviceThread || Device::CurrentOrNull() != &device) ++offThread;
          seen[t].push_back(i);
        });
      }
    });
  }
  // Joining first ensures that all 2000 items are queued before the step, which must then run
  // every one of them.
  for (auto& poster : posters) poster.join();
  EXPECT_EQ(seen[0].size(), 0u);  // nothing runs before the device steps
  device.Step(kDt);
  EXPECT_EQ(offThread.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kPerThread));
    // Each poster's numbers must come out ascending. How the four threads interleave is left open.
    EXPECT_TRUE(std::is_sorted(seen[t].begin(), seen[t].end())) << "thread " << t;
  }
}

TEST(WorkQueue, WorkPostedWhileDrainingRunsNextFrameAndAClosedQueueRefuses) {
  // This second owner keeps the queue itself alive after the device is gone, so the last Post
  // reaches a closed queue instead of freed memory.
  std::shared_ptr<WorkQueue> queue;
  std::vector<std::int64_t> frames;
  {
    Device device;
    queue = device.sharedWorkQueue();
    queue->Post([&] {
      // The frame count already reads 1 here, so the clock advances before the queue is drained.
      // The inner item waits for the second step and records 2.
      frames.push_back(device.clock().frameCount());
      device.workQueue().Post([&] { frames.push_back(device.clock().frameCount()); });
    });
    device.Step(kDt);
    device.Step(kDt);
  }
  EXPECT_THAT(frames, ElementsAre(1, 2));
  EXPECT_FALSE(queue->Post([] {}));  // a thread outliving the device gets a refusal, not a crash
}

}  // namespace
}  // namespace tavro::engine
