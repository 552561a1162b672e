/*
 * Puts one simulated player into a gifts-farming room and checks how watched adverts are counted,
 * rewarded, refused and spaced out. Enter sets the account's stored count and the backend's caps
 * before the room opens, and it must run first in each test. A watched advert raises the count at
 * once and is then reported to the backend, whose answer brings a gift or takes the view back. The
 * tests therefore let time pass between the call and the check, and compare the mode, the HUD, the
 * saved count and the event log.
 */
#include <string>

#include <gtest/gtest.h>

#include "apps/tavro/sim/sim_device.h"
#include "game/account/save_manager.h"
#include "game/lobby/ads_manager.h"
#include "game/match/game_controller.h"
#include "game/modes/gifts_farming_hud.h"
#include "game/modes/gifts_farming_mode.h"
#include "match_fixture.h"
#include "platform/ads/local_advert_simulator.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"

namespace tavro::game::testing {
namespace {

// A watcher alone in a gifts-farming room on Plaza, its account having
// watched `storedViews` adverts before; the backend's advert caps as given.
class GiftsFarmingRoom : public ::testing::Test {
 protected:
  void Enter(int storedViews, sim::EmbeddedBackendSettings caps, bool failFirstLoad = false) {
    sim::HarnessOptions options = MatchOptions();
    options.backend = caps;
    match = std::make_unique<MatchFixture>(options);
    match->AddDevice("A");
    match->On("A", [&] {
      // Stored before the room is created, as the mode takes up the account's count on entry. A
      // load failure set later would miss the room's first advert request.
      SaveManager::SaveInt("viewsCount", storedViews, true);
      if (failFirstLoad) Adverts().FailNextLoad("no fill");
    });
    match->Create("A", "Gifts", Room("GiftsFarming", "Plaza"));
    ASSERT_TRUE(match->RunUntil([&] { return match->InMatch("A"); }, 30));
  }
  // Zero turns a cap off. Tests that need a refusal give the first value, the hourly cap, and
  // leave the others at zero.
  static sim::EmbeddedBackendSettings NoCaps() { return {0, 0, 0}; }

  // The reference cast throws std::bad_cast if the device runs another advert service, so a wrong
  // setup fails at once.
  ads::LocalAdvertSimulator& Adverts() const {
    return dynamic_cast<ads::LocalAdvertSimulator&>(AdsManager::ServiceOf(match->device("A")));
  }
  GiftsFarmingMode& Mode() const {
    auto* mode = dynamic_cast<GiftsFarmingMode*>(match->controller("A")->GameMode());
    EXPECT_NE(mode, nullptr);
    return *mode;
  }
  GiftsFarmingHUD& Hud() const { return *Mode().Hud(); }
  bool WatchShown() const { return Hud().WatchAd()->gameObject().activeSelf(); }
  bool TimerShown() const { return Hud().TimerBeforeNextView()->gameObject().activeSelf(); }
  std::string TimerText() const { return Hud().TimerBeforeNextView()->text(); }
  // The reward texts of this device's "got" lines, in order.
  std::vector<std::string> Gifts() const {
    std::vector<std::string> gifts;
    const std::string prefix = match->DisplayName("A") + " got <b>";
    for (const auto& event : match->Events("A", "status")) {
      const std::string text = event.fields.value("text", "");
      // Cuts off the prefix and the four characters of the closing </b>, so "<name> got <b>25
      // GC</b>" yields "25 GC".
      if (text.rfind(prefix, 0) == 0) gifts.push_back(text.substr(prefix.size(), text.size() - prefix.size() - 4));
    }
    return gifts;
  }
  int Reports() const { return match->CountEvents("A", "backend", "call", "WatchAdd"); }

  // Held by pointer because the options are known only when a test calls Enter; before that there
  // is no match to use.
  std::unique_ptr<MatchFixture> match;
};

bool IsSpecialGift(const std::string& gift) { return gift == "25 GC" || gift == "Weapon Case"; }

TEST_F(GiftsFarmingRoom, TheFortiethAndEightiethAdvertOfTheAccountAreSpecialWhateverTheSceneCountShows) {
  Enter(39, NoCaps());
  for (int i = 0; i < 41; ++i) {
    match->On("A", [&] { Mode().OnAdWatched(); });
    // Leaves each report time to be answered before the next advert, so the gifts arrive in the
    // order of the views.
    match->RunFor(0.2);
  }
  const std::vector<std::string> gifts = Gifts();
  ASSERT_EQ(gifts.size(), 41u) << match->Dump("A");
  for (std::size_t i = 0; i < gifts.size(); ++i) {
    // The account starts at 39, so entry i belongs to advert 40 + i. Entry 0 is the 40th and entry
    // 40 the 80th.
    EXPECT_EQ(IsSpecialGift(gifts[i]), i == 0 || i == 40) << "advert " << 40 + i << ": " << gifts[i];
  }
  EXPECT_EQ(Mode().viewsCount, 80);
  EXPECT_EQ(Hud().ViewsCounter()->text(), "80");
  // The countdown starts again at 40 right after the special gift, as 39 + 41 = 80 has just been
  // reached.
  EXPECT_EQ(Mode().untilGiftCount, 40);
  match->On("A", [&] { EXPECT_EQ(SaveManager::GetInt("viewsCount", 0, true), 80); });
}

TEST_F(GiftsFarmingRoom, WithoutALoadedAdvertThePressShowsLoadingAndTheButtonReturnsOnceOneLoads) {
  Enter(0, NoCaps(), /*failFirstLoad=*/true);
  EXPECT_FALSE(WatchShown()) << "the wait runs first";
  EXPECT_EQ(TimerText(), "WAIT : 20");
  // Goes just past the 20 s wait. As the first load failed there is nothing to watch, so the label
  // changes to loading instead of giving way to the button.
  match->RunFor(GiftsFarmingMode::kGiftTimer + 0.5);
  EXPECT_TRUE(TimerShown());
  EXPECT_EQ(TimerText(), "Loading...");
  EXPECT_FALSE(WatchShown());

  // Taken just before the press, so that the one extra load can only come from it.
  const int loadsBefore = Adverts().rewardedLoads();
  match->On("A", [&] { Mode().WatchAd(); });
  EXPECT_EQ(Adverts().rewardedLoads(), loadsBefore + 1) << "the press requests an advert";
  // Checked before any time passes, while the new request is still open.
  EXPECT_EQ(TimerText(), "Loading...");
  EXPECT_FALSE(WatchShown());
  match->RunFor(1.0);
  EXPECT_TRUE(WatchShown());
  EXPECT_FALSE(TimerShown());
  EXPECT_FALSE(Mode().isTimerActive);
  EXPECT_FALSE(match->Saw("A", "advert", {{"kind", "rewarded_interstitial"}, {"stage", "shown"}}))
      << "nothing was shown";
}

TEST_F(GiftsFarmingRoom, ADismissedAdvertStartsTheWaitWithoutCountingAView) {
  Enter(5, NoCaps());
  match->RunFor(GiftsFarmingMode::kGiftTimer + 1.0);
  ASSERT_TRUE(WatchShown());
  // Raises the dismissal by itself, without a watched advert, so only the wait may start again.
  match->On("A", [] { AdsManager::OnDismissRewardedInterstitial().Raise(); });
  EXPECT_TRUE(Mode().isTimerActive);
  EXPECT_FALSE(WatchShown());
  EXPECT_EQ(TimerText(), "WAIT : 20");
  // Half a second short of the full wait the button must still be hidden; one second more takes it
  // past the end.
  match->RunFor(GiftsFarmingMode::kGiftTimer - 0.5);
  EXPECT_FALSE(WatchShown()) << "the wait is 20 s";
  match->RunFor(1.0);
  EXPECT_TRUE(WatchShown());
  EXPECT_EQ(Mode().viewsCount, 5);
  EXPECT_EQ(Reports(), 0);
}

TEST_F(GiftsFarmingRoom, ARefusedReportIsNotCountedAndTheWaitRunsUntilTheBackendTakesOneAgain) {
  Enter(10, {1, 0, 0});
  match->On("A", [&] { Mode().OnAdWatched(); });
  match->RunFor(1.0);
  ASSERT_EQ(Gifts().size(), 1u) << match->Dump("A");
  match->RunFor(GiftsFarmingMode::kGiftTimer);
  // The cap of one an hour was used up by the first report. This one lifts the count from 11 to 12
  // for a moment, and the refusal brings it back to 11.
  match->On("A", [&] { Mode().OnAdWatched(); });
  match->RunFor(1.0);
  EXPECT_EQ(Gifts().size(), 1u) << "a refused report brings no gift";
  EXPECT_EQ(Mode().viewsCount, 11);
  EXPECT_EQ(Mode().untilGiftCount, 39);
  EXPECT_EQ(Hud().UntilGift()->text(), "To Special Gift : <b>39</b>");
  const auto refusals = match->Events("A", "advert_refused");
  ASSERT_EQ(refusals.size(), 1u) << match->Dump("A");
  const int wait = refusals[0].fields.value("wait", 0);
  // The cap frees up an hour after the first report. About 21 s have gone by since then, so the
  // wait should be near 3579 s, and the lower bound leaves room for timing.
  EXPECT_GT(wait, 3500);
  EXPECT_LE(wait, 3600);
  EXPECT_FALSE(WatchShown());
  const std::string shown = TimerText();
  ASSERT_EQ(shown.rfind("WAIT : ", 0), 0u) << shown;
  // The prefix "WAIT : " has seven characters, so the number starts at position 7.
  EXPECT_GT(std::stoi(shown.substr(7)), 3500);
  // Three times the usual 20 s, which would have brought the button back if the shorter wait had
  // won.
  match->RunFor(60.0);
  EXPECT_FALSE(WatchShown()) << "the backend's wait is longer than the usual one";
}

TEST_F(GiftsFarmingRoom, AReportThatFailedOtherwiseKeepsItsCountAndALaterRefusalUndoesOnlyItself) {
  Enter(38, {2, 0, 0});
  match->On("A", [&] { Mode().OnAdWatched(); });  // the 39th: paid
  match->RunFor(1.0);
  ASSERT_EQ(Gifts().size(), 1u) << match->Dump("A");

  // The 40th, a special one, is paid but every answer to it is lost: the
  // device only hears that the connection failed, and keeps the count.
  match->harness().Get("A").LoseBackendAnswers("WatchAdd", 4);
  match->On("A", [&] { Mode().OnAdWatched(); });
  match->RunFor(1.0);
  EXPECT_EQ(Gifts().size(), 1u);
  EXPECT_EQ(Mode().viewsCount, 40);
  EXPECT_EQ(Mode().untilGiftCount, 40);
  EXPECT_TRUE(match->Events("A", "advert_refused").empty()) << "a lost answer is no refusal";

  // The 41st is over the hourly cap: only it is taken back.
  match->On("A", [&] { Mode().OnAdWatched(); });
  // Read before any time runs: the view is counted when the advert ends, not when the backend
  // answers. The countdown goes from 40 to 39 and returns to 40 with the refusal.
  ASSERT_EQ(Mode().untilGiftCount, 39);
  match->RunFor(1.0);
  ASSERT_EQ(match->Events("A", "advert_refused").size(), 1u) << match->Dump("A");
  EXPECT_EQ(Mode().viewsCount, 40);
  EXPECT_EQ(Mode().untilGiftCount, 40) << "the refused report was not the special one";
  EXPECT_EQ(Hud().UntilGift()->text(), "To Special Gift : <b>40</b>");
  // The saved count must be corrected too, or the next room would start from 41.
  match->On("A", [&] { EXPECT_EQ(SaveManager::GetInt("viewsCount", 0, true), 40); });
}

TEST_F(GiftsFarmingRoom, ARefusalThatArrivesAfterThePlayerLeftStillTakesBackTheStoredCount) {
  Enter(10, {1, 0, 0});
  match->On("A", [&] { Mode().OnAdWatched(); });
  match->RunFor(1.0);
  ASSERT_EQ(Gifts().size(), 1u) << match->Dump("A");
  match->On("A", [&] {
    // Leaving in the same turn as the report makes sure that the refusal finds the mode already
    // disconnected.
    Mode().OnAdWatched();
    Mode().Disconnected();
  });
  match->RunFor(1.0);
  // The stored count went from 11 to 12 with the second advert and must be back at 11, although
  // the room is gone.
  match->On("A", [&] { EXPECT_EQ(SaveManager::GetInt("viewsCount", 0, true), 11); });
  EXPECT_TRUE(match->Events("A", "advert_refused").empty()) << "the room's wait is no longer run";
}

}  // namespace
}  // namespace tavro::game::testing
