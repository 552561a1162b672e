/*
 * Plays the advert consent question on a simulated phone, from the first sign-in through the
 * possible answers to a second sign-in. ConsentPhone brings up device A and lets it run until the
 * question would be open. The tests then press its buttons and look at whether the panel shows,
 * what SaveManager holds and how many rewarded videos were requested. Presses and reads that
 * depend on the current device go through the fixture's On call.
 */
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "apps/tavro/sim/sim_device.h"
#include "game/account/external_link.h"
#include "game/account/login.h"
#include "game/account/save_manager.h"
#include "game/lobby/ads.h"
#include "game/lobby/ads_manager.h"
#include "game/lobby/advert_settings.h"
#include "match_fixture.h"
#include "platform/ads/local_advert_simulator.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"

namespace tavro::game::testing {
namespace {

sim::HarnessOptions InSystemLanguage(const std::string& code) {
  sim::HarnessOptions options = MatchOptions();
  options.systemLanguages["A"] = code;
  return options;
}

// One signed-in phone "A" and its launcher's consent question.
class ConsentPhone {
 public:
  // The second of running gives the sign-in time to finish, so a test can look at the question
  // straight after construction.
  explicit ConsentPhone(sim::HarnessOptions options = MatchOptions()) : fixture_(std::move(options)) {
    fixture_.AddDevice("A");
    fixture_.RunFor(1.0);
  }

  engine::Device& A() { return fixture_.device("A"); }
  Ads& ads() { return *A().world().FindObjectOfType<Ads>(true); }
  bool Asked() { return ads().contestPanel->activeInHierarchy(); }
  // The stored answer: none, true or false.
  std::optional<bool> Stored() {
    std::optional<bool> stored;
    // Looking for the key first keeps an unanswered question (no value) apart from a stored
    // refusal (false).
    fixture_.On("A", [&] {
      if (SaveManager::isSaved(Ads::kContestKey, true)) stored = SaveManager::GetBool(Ads::kContestKey, true);
    });
    return stored;
  }
  // The cast to a reference throws if the phone's advert service is not the simulator, ending the
  // test instead of counting nothing.
  int AdvertLoads() { return dynamic_cast<ads::LocalAdvertSimulator&>(AdsManager::ServiceOf(A())).rewardedLoads(); }
  bool Press(const char* field) {
    bool pressed = false;
    fixture_.On("A", [&] {
      auto* button = engine::FindWidget<engine::Button>(A().world(), field);
      pressed = button != nullptr && button->Press();
    });
    return pressed;
  }
  // Signs in again as the same user; true once the sign-in has completed.
  bool SignInAgain() {
    const int before = signIns_;
    // Subscribing before the login starts means its completion cannot be missed, and the
    // subscription is held until the wait below ends. Comparing with the count from before lets
    // the method be called repeatedly.
    auto counting = A().messages().Subscribe("OnLoginComplete", [this] { ++signIns_; });
    fixture_.On("A", [&] {
      const std::string user = sim::SimDevice::AutoUserFor("A");
      A().world().FindObjectOfType<Login>(true)->LoginWithUsername(user, sim::SimDevice::AutoPasswordFor(user));
    });
    return fixture_.RunUntil([&] { return signIns_ > before; }, 10.0);
  }
  MatchFixture& fixture() { return fixture_; }

 private:
  MatchFixture fixture_;
  int signIns_ = 0;
};

TEST(AdsConsent, ADeviceInRussianOrUkrainianIsNeverAskedAndAgreesAtItsFirstSignIn) {
  for (const char* language : {"ru", "uk-UA"}) {
    SCOPED_TRACE(language);
    ConsentPhone phone(InSystemLanguage(language));
    EXPECT_FALSE(phone.Asked());
    EXPECT_EQ(phone.Stored(), std::optional(true));
    EXPECT_GT(phone.AdvertLoads(), 0) << "the adverts started";
  }
}

TEST(AdsConsent, RefusingStoresFalseStillStartsTheAdvertsAndIsAskedAgainAtTheNextSignIn) {
  ConsentPhone phone;
  ASSERT_TRUE(phone.Asked());
  EXPECT_EQ(phone.AdvertLoads(), 0) << "nothing starts before the answer";
  EXPECT_EQ(phone.Stored(), std::nullopt);

  ASSERT_TRUE(phone.Press("contestRefuseButton"));
  EXPECT_FALSE(phone.Asked());
  EXPECT_EQ(phone.Stored(), std::optional(false));
  EXPECT_GT(phone.AdvertLoads(), 0);

  ASSERT_TRUE(phone.SignInAgain());
  EXPECT_TRUE(phone.Asked());
}

TEST(AdsConsent, AgreeingIsRememberedForTheNextSignIn) {
  ConsentPhone phone;
  ASSERT_TRUE(phone.Press("contestAgreeButton"));
  EXPECT_EQ(phone.Stored(), std::optional(true));
  // Baseline after the first start, so that only loads from the second sign-in satisfy the later
  // comparison.
  const int loads = phone.AdvertLoads();

  ASSERT_TRUE(phone.SignInAgain());
  EXPECT_FALSE(phone.Asked());
  EXPECT_GT(phone.AdvertLoads(), loads) << "the adverts start again without asking";
}

TEST(AdsConsent, LearnMoreOpensTheProvidersPrivacyPolicy) {
  ConsentPhone phone;
  std::string opened;
  // Kept outside the lambda, because the subscription must still be alive when the button is
  // pressed.
  engine::Subscription listening;
  phone.fixture().On(
      "A", [&] { listening = ExternalLink::OnOpen().Subscribe([&](const std::string& url) { opened = url; }); });
  ASSERT_TRUE(phone.Press("contestLearnMoreButton"));
  const AdvertSettings* settings = AdvertSettings::Of(phone.A());
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(opened, settings->privacyPolicy);
  EXPECT_TRUE(phone.Asked()) << "the question stays open";
}

}  // namespace
}  // namespace tavro::game::testing
