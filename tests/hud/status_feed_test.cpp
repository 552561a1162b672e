/*
 * Drives a status controller and its UI on a simulated device and checks what the player would see
 * of the feed lines, the main status text and the screen fader. Each test calls the controller,
 * steps the device through simulated time and reads the UI objects back. Many checks sit a frame
 * to either side of an expiry, so they depend on the exact number of steps taken before them.
 */
#include <gtest/gtest.h>

#include "game/hud/status_controller.h"
#include "game/hud/status_ui.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"

namespace tavro::game {
namespace {

constexpr double kFrame = 1.0 / 60.0;

// A status panel and its controller on a device of their own.
class StatusFeed : public ::testing::Test {
 protected:
  StatusFeed() : scope_(device_) {
    engine::GameObject& hud = device_.CreateObject("HUD");
    status_ = &device_.CreateObject("GameController").AddComponent<StatusController>();
    status_->statusUI = &StatusUI::Create(device_, &hud);
    device_.Step(kFrame);
  }

  // The 1e-9 margin absorbs the rounding error of repeated additions, which could otherwise add a
  // frame. RunFor(2.0) takes 120 steps.
  void RunFor(double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += kFrame) device_.Step(kFrame);
  }

  // The texts of the active feed lines, top first.
  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const auto& child : status_->statusUI->statusParent->children()) {
      if (child->activeSelf()) texts.push_back(child->GetComponentInChildren<engine::Text>(true)->text());
    }
    return texts;
  }

  // scope_ is built from device_, so device_ must be declared first; it is then also destroyed
  // last.
  engine::Device device_;
  engine::Device::Scope scope_;
  StatusController* status_ = nullptr;
};

TEST_F(StatusFeed, LinesOfOneFrameShowNewestFirstAndEachLivesFiveSeconds) {
  status_->OnNewStatusLine("first");
  status_->OnNewStatusLine("second");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(status_->statusUI->statusParent->GetChild(0).name().rfind("Status_", 0), 0u);

  RunFor(2.0);
  status_->OnNewStatusLine("third");
  // 120 frames have passed, and these 179 bring the first two lines to 299, one short of five
  // seconds. The next two frames make 301, when the third line is only 181 frames old.
  RunFor(3.0 - kFrame);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"third", "second", "first"}));
  RunFor(2 * kFrame);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"third"}));
  EXPECT_EQ(status_->statusLabels.size(), 1u);

  // The two hidden lines are reused before any new one is made.
  status_->OnNewStatusLine("fourth");
  status_->OnNewStatusLine("fifth");
  EXPECT_EQ(status_->statusUI->statusParent->childCount(), 3u);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"fifth", "fourth", "third"}));
  RunFor(2.0 + kFrame);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"fifth", "fourth"}));
}

TEST_F(StatusFeed, MainStatusTextKeepsItsFullTimeWhenShownAfterAnother) {
  engine::Text& mainStatus = *status_->statusUI->mainStatus;
  status_->ShowMainStatus("first", 5.0f);
  RunFor(3.0);
  status_->ShowMainStatus("second", 5.0f);
  // Now seven seconds after the first text and four after the second: a timer left over from the
  // first would have fired at five.
  RunFor(4.0);
  EXPECT_TRUE(mainStatus.gameObject().activeSelf()) << "the first text's timer hid the second";
  EXPECT_EQ(mainStatus.text(), "second");
  RunFor(1.0 + kFrame);
  EXPECT_FALSE(mainStatus.gameObject().activeSelf());
}

TEST_F(StatusFeed, FaderFadesWithItsCaptionAndANewFadeOutlivesAnOldOne) {
  engine::Image& fader = *status_->statusUI->fader;
  engine::Text& caption = *status_->statusUI->midleStatus;
  status_->FadeScreen(true, "Hide!");
  RunFor(status_->fadeDuration + kFrame);
  EXPECT_TRUE(fader.gameObject().activeSelf());
  EXPECT_FLOAT_EQ(fader.alpha(), 1.0f);
  EXPECT_TRUE(caption.gameObject().activeSelf());
  EXPECT_EQ(caption.text(), "Hide!");

  status_->FadeScreen(false, "");
  EXPECT_FALSE(caption.gameObject().activeSelf());
  RunFor(0.1);
  // The new fade starts while the old one may still have its switch-off ahead of it, so a full
  // duration must pass before the check.
  status_->FadeScreen(true, "Again");
  RunFor(status_->fadeDuration + kFrame);
  EXPECT_TRUE(fader.gameObject().activeSelf()) << "the earlier fade-in switched the fader off";
  EXPECT_FLOAT_EQ(fader.alpha(), 1.0f);

  status_->FadeScreen(false, "");
  RunFor(status_->fadeDuration + kFrame);
  EXPECT_FALSE(fader.gameObject().activeSelf());
}

}  // namespace
}  // namespace tavro::game
