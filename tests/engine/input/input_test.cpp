/*
 * Feeds button and axis changes into the Input object of a Device and checks what code reads back.
 * Most tests set state, step the device and then read, because a step is what turns raw changes
 * into held, down and up flags. A probe component records those flags from inside Update, giving
 * one entry per step. The name checks and the reload event work without a step.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input/input.h"
#include "tests/engine/frame_steps.h"

namespace tavro::engine {
namespace {

// What the "Fire" button looked like to an Update, one entry per frame.
struct FireProbe : Component {
  struct Seen {
    bool held, down, up;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> frames;
  // Runs within Device::Step, so frames[i] holds what step i saw.
  void Update() override {
    const Input& input = Input::Of(device());
    frames.push_back({input.GetButton("Fire"), input.GetButtonDown("Fire"), input.GetButtonUp("Fire")});
  }
};

TEST(Input, PressAndReleaseAreSeenByExactlyOneStep) {
  Device device;
  Input& input = Input::Of(device);
  auto& probe = device.CreateObject("probe").AddComponent<FireProbe>();

  input.SetButton("Fire", true);
  device.Step(kDt);
  device.Step(kDt);
  input.SetButton("Fire", false);
  device.Step(kDt);
  device.Step(kDt);

  using Seen = FireProbe::Seen;
  EXPECT_EQ(probe.frames, (std::vector<Seen>{
                              {true, true, false},    // pressed this step
                              {true, false, false},   // still held, no longer "down"
                              {false, false, true},   // released this step
                              {false, false, false},  // at rest
                          }));
}

TEST(Input, TapBetweenTwoStepsIsNotLost) {
  Device device;
  Input& input = Input::Of(device);
  auto& probe = device.CreateObject("probe").AddComponent<FireProbe>();

  input.SetButton("Fire", true);
  // Press and release both land before the first step, so that step reports down and up together
  // while held is already false.
  input.SetButton("Fire", false);
  device.Step(kDt);
  device.Step(kDt);

  using Seen = FireProbe::Seen;
  EXPECT_EQ(probe.frames, (std::vector<Seen>{{false, true, true}, {false, false, false}}));
}

TEST(Input, ResetAllReleasesHeldButtonsAtTheNextStep) {
  Device device;
  Input& input = Input::Of(device);
  input.SetButton("Run", true);
  input.SetAxis("Horizontal", 0.5f);
  device.Step(kDt);

  input.ResetAll();
  device.Step(kDt);
  // The reset shows up as an ordinary release: held is false and up is true for this step, and the
  // axis falls from 0.5 to exactly 0.
  EXPECT_FALSE(input.GetButton("Run"));
  EXPECT_TRUE(input.GetButtonUp("Run"));
  EXPECT_EQ(input.GetAxis("Horizontal"), 0.0f);
}

TEST(Input, AxesHoldTheirValueAndButtonsReadAsAxes) {
  Device device;
  Input& input = Input::Of(device);
  input.SetAxis("Mouse X", -2.5f);
  input.SetButton("Fire", true);
  device.Step(kDt);
  device.Step(kDt);
  EXPECT_EQ(input.GetAxis("Mouse X"), -2.5f);
  // A held button reads as 1. "Jump" is a known name that was not pressed, so it reads 0 instead
  // of throwing.
  EXPECT_EQ(input.GetAxis("Fire"), 1.0f);
  EXPECT_EQ(input.GetAxis("Jump"), 0.0f);
}

TEST(Input, UnknownNamesAreRefused) {
  Input input;
  EXPECT_THROW((void)input.GetAxis("Horizonal"), std::invalid_argument);
  EXPECT_THROW(input.SetAxis("Fire", 1.0f), std::invalid_argument);  // a button, not a settable axis
  EXPECT_THROW((void)input.GetButtonDown("Reload"), std::invalid_argument);
  EXPECT_THROW(input.SetButton("Mouse X", true), std::invalid_argument);
}

TEST(Input, ReloadRaisesTheEventAtOnce) {
  Device device;
  Input& input = Input::Of(device);
  int reloads = 0;
  // The subscription is declared after the counter it captures by reference, so it is destroyed
  // first.
  Subscription subscription = input.reload.Subscribe([&reloads] { ++reloads; });
  input.PressReload();
  EXPECT_EQ(reloads, 1);
  subscription.Reset();
  input.PressReload();
  EXPECT_EQ(reloads, 1);
}

}  // namespace
}  // namespace tavro::engine
