/*
 * Drives AdsManager on a bare phone with one of two advert services, and checks which events it
 * raises, when, and on which thread. AdvertPhone subscribes to the events and counts them; a test
 * first installs a service with UseSimulator or UsePanel, then calls AdsManager inside On, then
 * lets time pass with RunFor. The simulator answers from its own worker thread and its callbacks
 * reach the phone through the work queue, so its events are raised only once the device is
 * stepped. Tests that call Init therefore let some time pass before showing anything.
 */
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/lobby/ads_manager.h"
#include "game/lobby/advert_settings.h"
#include "platform/ads/advert_panel_service.h"
#include "platform/ads/local_advert_simulator.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/work_queue.h"
#include "platform/engine/world.h"

namespace tavro::game::testing {
namespace {

constexpr double kAdvertFrame = 1.0 / 60.0;

// What AdsManager raised on a phone, and on which thread.
struct RaisedAdvertEvents {
  int initialized = 0;
  int finishedVideo = 0;
  int finishedInterstitial = 0;
  int dismissedInterstitial = 0;
  int loadedInterstitial = 0;
  int interstitialShown = 0;
  std::vector<std::thread::id> threads;
};

// A bare phone whose adverts come from the service the test gives it.
class AdvertPhone {
 public:
  AdvertPhone() {
    // AdsManager's calls name no device, so the scope says whose events are subscribed to.
    engine::Device::Scope scope(device_);
    // Builds a handler for one counter. The counter is captured by reference, which holds because
    // the references passed in are members of raised_ and not locals. The handler also records its
    // thread, so the size of threads is the total number of events.
    auto note = [this](int& count) {
      return [this, &count] {
        ++count;
        raised_.threads.push_back(std::this_thread::get_id());
      };
    };
    subscriptions_.push_back(AdsManager::OnAdsInitialized().Subscribe(note(raised_.initialized)));
    subscriptions_.push_back(AdsManager::OnFinishRewardedVideo().Subscribe(note(raised_.finishedVideo)));
    subscriptions_.push_back(AdsManager::OnFinishRewardedInterstitial().Subscribe(note(raised_.finishedInterstitial)));
    subscriptions_.push_back(
        AdsManager::OnDismissRewardedInterstitial().Subscribe(note(raised_.dismissedInterstitial)));
    subscriptions_.push_back(AdsManager::OnLoadedRewardedInterstitial().Subscribe(note(raised_.loadedInterstitial)));
    subscriptions_.push_back(AdsManager::OnInterstitialShown().Subscribe(note(raised_.interstitialShown)));
  }

  // The in-process simulator, handing callbacks to the work queue and noting the posting threads.
  ads::LocalAdvertSimulator& UseSimulator() {
    auto queue = device_.sharedWorkQueue();
    auto simulator = std::make_unique<ads::LocalAdvertSimulator>(device_, [this, queue](std::function<void()> work) {
      {
        // Posts come from the simulator's worker while the test thread may read the list, hence
        // the lock; it is released before the work is queued.
        std::lock_guard lock(postMutex_);
        postingThreads_.push_back(std::this_thread::get_id());
      }
      queue->Post(std::move(work));
    });
    // Taken before the move: ownership goes to the device, but the object itself stays where it
    // is, so the reference remains good for as long as the device keeps this service.
    auto& service = *simulator;
    device_.Set<ads::AdvertService>(std::move(simulator));
    return service;
  }
  ads::AdvertPanelService& UsePanel() {
    auto panel = std::make_unique<ads::AdvertPanelService>(device_);
    auto& service = *panel;
    device_.Set<ads::AdvertService>(std::move(panel));
    return service;
  }

  void On(const std::function<void()>& fn) {
    engine::Device::Scope scope(device_);
    fn();
  }
  void RunFor(double seconds) {
    // Adding a half rounds to the nearest frame, as a plain cast could drop one when the division
    // comes out just under a whole number: 0.2 s is 12 frames, 14.9 s is 894.
    const auto frames = static_cast<int>(seconds / kAdvertFrame + 0.5);
    for (int i = 0; i < frames; ++i) device_.Step(kAdvertFrame);
  }
  bool WatchingAdd() {
    bool watching = false;
    On([&] { watching = AdsManager::IsWatchingAdd(); });
    return watching;
  }
  std::vector<std::thread::id> PostingThreads() {
    std::lock_guard lock(postMutex_);
    return postingThreads_;
  }

  engine::Device& device() { return device_; }
  const RaisedAdvertEvents& raised() const { return raised_; }

 private:
  engine::Device device_{engine::DeviceOptions{.name = "A"}};
  RaisedAdvertEvents raised_;
  std::vector<engine::Subscription> subscriptions_;
  std::mutex postMutex_;
  std::vector<std::thread::id> postingThreads_;
};

TEST(AdsManagerRewardedVideo, ShowingBeforeAnyVideoLoadedShowsNothingAndOnlyRequestsOne) {
  AdvertPhone phone;
  auto& simulator = phone.UseSimulator();
  phone.On([] { AdsManager::ShowRewardedAd(); });
  EXPECT_EQ(simulator.rewardedLoads(), 1);
  // Long enough for a video to load and play, so a show that was merely postponed would be
  // noticed.
  phone.RunFor(20.0);
  EXPECT_EQ(phone.raised().threads.size(), 0u) << "no event of any kind";

  // The requested video is held now: the next tap plays it to its reward.
  phone.On([] { AdsManager::ShowRewardedAd(); });
  phone.RunFor(16.0);
  EXPECT_EQ(phone.raised().finishedVideo, 1);
}

TEST(AdsManagerRewardedVideo, TheRewardComesOnlyAtTheEndOfThePlayTimeAndASkippedVideoEarnsNothing) {
  AdvertPhone phone;
  auto& simulator = phone.UseSimulator();
  phone.On([] { AdsManager::Init(); });
  phone.RunFor(1.0);

  // Arms the skip for the coming show only; the second show below plays in full.
  simulator.SkipNext();
  const int loads = simulator.rewardedLoads();
  phone.On([] { AdsManager::ShowRewardedAd(); });
  phone.RunFor(20.0);
  EXPECT_EQ(phone.raised().finishedVideo, 0);
  EXPECT_GT(simulator.rewardedLoads(), loads) << "a new video is requested after the skipped one";

  phone.On([] { AdsManager::ShowRewardedAd(); });
  // Together with the next step this brackets the 15 s play time: nothing at 14.9 s, the reward by
  // 15.1 s.
  phone.RunFor(14.9);
  EXPECT_EQ(phone.raised().finishedVideo, 0) << "still playing";
  phone.RunFor(0.2);
  EXPECT_EQ(phone.raised().finishedVideo, 1);
}

TEST(AdsManagerRewardedInterstitial, AFailedShowDismissesOnceAndLoadsAReplacement) {
  AdvertPhone phone;
  auto& simulator = phone.UseSimulator();
  phone.On([] { AdsManager::Init(); });
  phone.RunFor(1.0);
  ASSERT_EQ(phone.raised().loadedInterstitial, 1);

  simulator.FailNextShow("internal error");
  phone.On([] { AdsManager::ShowRewardedInterstitialAd(); });
  phone.RunFor(20.0);
  EXPECT_EQ(phone.raised().dismissedInterstitial, 1);
  EXPECT_EQ(phone.raised().finishedInterstitial, 0);
  // One load came from Init and the second replaces the advert whose show failed.
  EXPECT_EQ(phone.raised().loadedInterstitial, 2) << "the replacement is loaded";
  bool loaded = false;
  phone.On([&] { loaded = AdsManager::IsRewardedInterstitialLoaded(); });
  EXPECT_TRUE(loaded);
}

TEST(AdsManagerInterstitial, WatchingLastsWhileItIsOnScreenAndItsEndIsAnnounced) {
  struct Case {
    const char* name;
    bool skip;
    bool fail;
    double onScreenSeconds;  // when it should still be watched; 0 for never
    double endSeconds;       // when it is over
  };
  // The pairs of times bracket the end of the advert: a full one lasts past 14.5 s and is over by
  // 15.2 s, a skipped one ends between 7.0 and 7.7 s, and a failed one is over within 0.7 s.
  const Case cases[] = {
      {"played to the end", false, false, 14.5, 15.2},
      {"closed early", true, false, 7.0, 7.7},
      {"failed to show", false, true, 0.0, 0.7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdvertPhone phone;
    auto& simulator = phone.UseSimulator();
    phone.On([] { AdsManager::Init(); });
    phone.RunFor(1.0);
    const int loads = simulator.interstitialLoads();
    if (c.skip) simulator.SkipNext();
    if (c.fail) simulator.FailNextShow();

    phone.On([] { AdsManager::ShowInterstitialAd(); });
    if (c.onScreenSeconds > 0.0) {
      phone.RunFor(c.onScreenSeconds);
      EXPECT_TRUE(phone.WatchingAdd());
      EXPECT_EQ(phone.raised().interstitialShown, 0);
      // Only the remainder is run, so the total since the show is endSeconds: 14.5 s and then 0.7
      // s make 15.2 s.
      phone.RunFor(c.endSeconds - c.onScreenSeconds);
    } else {
      phone.RunFor(c.endSeconds);
    }
    EXPECT_FALSE(phone.WatchingAdd());
    // The announcement comes once for all three outcomes, a failed show included.
    EXPECT_EQ(phone.raised().interstitialShown, 1);
    EXPECT_EQ(simulator.interstitialLoads(), loads + 1) << "a new interstitial is requested";
  }
}

TEST(AdsManagerInterstitial, ShowingWithNoneLoadedOnlyRequestsOne) {
  AdvertPhone phone;
  auto& simulator = phone.UseSimulator();
  phone.On([] { AdsManager::ShowInterstitialAd(); });
  EXPECT_EQ(simulator.interstitialLoads(), 1);
  // Time for the requested advert to arrive, which must not put it on screen by itself.
  phone.RunFor(1.0);
  EXPECT_FALSE(phone.WatchingAdd());
  EXPECT_EQ(phone.raised().interstitialShown, 0);
}

TEST(AdsManagerLoads, EachLoadAsksForItsOwnKindsUnitAndTheTestUnitInTestMode) {
  using Kind = ads::LocalAdvertSimulator::Kind;
  auto settings = std::make_shared<AdvertSettings>();
  settings->interstitial = {"inter-live", "inter-test"};
  settings->rewardedInterstitial = {"rewinter-live", "rewinter-test"};
  settings->rewardedVideo = {"video-live", "video-test"};
  struct Case {
    const char* name;
    void (*load)();
    Kind kind;
    bool test;
    const char* unit;
  };
  const Case cases[] = {
      {"interstitial", &AdsManager::LoadInterstitialAd, Kind::Interstitial, false, "inter-live"},
      {"interstitial, test", &AdsManager::LoadInterstitialAd, Kind::Interstitial, true, "inter-test"},
      {"rewarded video", &AdsManager::LoadRewardedAd, Kind::RewardedVideo, false, "video-live"},
      {"rewarded video, test", &AdsManager::LoadRewardedAd, Kind::RewardedVideo, true, "video-test"},
      {"rewarded interstitial", &AdsManager::LoadRewardedInterstitialAd, Kind::RewardedInterstitial, false,
       "rewinter-live"},
      {"rewarded interstitial, test", &AdsManager::LoadRewardedInterstitialAd, Kind::RewardedInterstitial, true,
       "rewinter-test"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh phone for each case, since the simulator remembers the last unit asked for per kind.
    AdvertPhone phone;
    auto& simulator = phone.UseSimulator();
    InstallAdvertSettings(phone.device(), settings);
    phone.On([&] {
      // The flag has to be set before the load, which picks the live or the test unit when it
      // runs.
      AdsManager::test() = c.test;
      c.load();
    });
    // All three kinds are looked at, so a load that also asked for another kind's advert fails.
    for (const Kind kind : {Kind::Interstitial, Kind::RewardedVideo, Kind::RewardedInterstitial}) {
      EXPECT_EQ(simulator.lastUnit(kind), kind == c.kind ? c.unit : "") << "kind " << static_cast<int>(kind);
    }
  }
}

TEST(LocalAdvertSimulator, AnswersFromItsWorkerButEveryEventIsRaisedOnTheMainThread) {
  AdvertPhone phone;
  phone.UseSimulator();
  phone.On([] { AdsManager::Init(); });
  phone.RunFor(1.0);
  phone.On([] { AdsManager::ShowRewardedAd(); });
  phone.RunFor(16.0);
  // These two make sure that events were raised at all; with none, the last loop would pass
  // without checking anything.
  ASSERT_EQ(phone.raised().initialized, 1);
  ASSERT_EQ(phone.raised().finishedVideo, 1);

  // The test thread counts as the main thread because it is the one that steps the device.
  const auto main = std::this_thread::get_id();
  const auto posting = phone.PostingThreads();
  ASSERT_FALSE(posting.empty());
  for (const auto& id : posting) EXPECT_NE(id, main) << "the simulator posts from its worker";
  for (const auto& id : phone.raised().threads) EXPECT_EQ(id, main);
}

TEST(LocalAdvertSimulator, AFailedLoadLeavesNothingToShow) {
  AdvertPhone phone;
  auto& simulator = phone.UseSimulator();
  simulator.FailNextLoad("No fill");
  phone.On([] { AdsManager::LoadRewardedInterstitialAd(); });
  phone.RunFor(1.0);
  bool loaded = true;
  phone.On([&] { loaded = AdsManager::IsRewardedInterstitialLoaded(); });
  EXPECT_FALSE(loaded);
  EXPECT_EQ(phone.raised().loadedInterstitial, 0);
}

TEST(LocalAdvertSimulator, GoesAwayCleanlyWhileAnAdvertIsPlaying) {
  auto phone = std::make_unique<AdvertPhone>();
  auto& simulator = phone->UseSimulator();
  simulator.SetPlaySeconds(0.1);
  phone->On([] { AdsManager::Init(); });
  phone->RunFor(1.0);
  // Far longer than the one second run below, so the advert is in the middle of playing at the
  // reset.
  simulator.SetPlaySeconds(30.0);
  phone->On([] { AdsManager::ShowRewardedAd(); });
  phone->RunFor(1.0);
  // Destroying the phone stops the simulator's worker with the advert still
  // playing: a hang or a crash here fails the run.
  phone.reset();
  SUCCEED();
}

// The panel advert of the device, if one is on screen.
engine::GameObject* AdvertPanelOf(engine::Device& device) { return device.Find("AdvertPanel"); }

// A missing widget gives a readable placeholder instead of a null access, so the comparison fails
// with a clear message.
std::string CountdownOf(engine::Device& device) {
  auto* text = engine::FindWidget<engine::Text>(device.world(), "advertCountdownText");
  return text != nullptr ? text->text() : std::string("<none>");
}

TEST(AdvertPanel, OnlyTheFullCountdownEarnsTheRewardAndSkippingEarnsNothing) {
  AdvertPhone phone;
  phone.UsePanel();
  phone.On([] { AdsManager::Init(); });
  phone.RunFor(0.5);

  phone.On([] { AdsManager::ShowRewardedAd(); });
  phone.RunFor(0.1);
  ASSERT_NE(AdvertPanelOf(phone.device()), nullptr);
  EXPECT_EQ(CountdownOf(phone.device()), "15");
  phone.RunFor(5.0);
  // The countdown rounds up: 5.1 s after the show 9.9 s are left and it reads 10, and with 0.1 s
  // left it still reads 1.
  EXPECT_EQ(CountdownOf(phone.device()), "10");
  phone.On([&] {
    auto* skip = engine::FindWidget<engine::Button>(phone.device().world(), "advertSkipButton");
    // A failed assertion here leaves only the lambda, which is enough to avoid the press through a
    // null pointer.
    ASSERT_NE(skip, nullptr);
    EXPECT_TRUE(skip->Press());
  });
  // Longer than the time that was left, so a countdown still running after the skip would have
  // paid out by now.
  phone.RunFor(20.0);
  EXPECT_EQ(phone.raised().finishedVideo, 0);
  EXPECT_EQ(AdvertPanelOf(phone.device()), nullptr);

  // The replacement video plays its whole countdown.
  phone.On([] { AdsManager::ShowRewardedAd(); });
  phone.RunFor(14.9);
  EXPECT_EQ(phone.raised().finishedVideo, 0);
  EXPECT_EQ(CountdownOf(phone.device()), "1");
  phone.RunFor(0.2);
  EXPECT_EQ(phone.raised().finishedVideo, 1);
  phone.RunFor(0.1);
  EXPECT_EQ(AdvertPanelOf(phone.device()), nullptr);
}

}  // namespace
}  // namespace tavro::game::testing
