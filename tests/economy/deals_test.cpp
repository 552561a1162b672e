/*
 * Tests the deals feature from its text form up to the screen a player taps. The text tests use
 * Deal and DealsManager alone; the screen tests share a fixture that signs in phone A and waits
 * until the deal list is loaded and no request is pending. They act on the screen inside On, which
 * runs a callback for a named device, then let the fixture run until the server's answer shows in
 * the widgets. Gold is read through a fresh inventory request, so payouts are judged by the
 * server's account and not by what the phone remembers.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apps/tavro/sim/embedded_services.h"
#include "game/account/backend.h"
#include "game/account/deal.h"
#include "game/account/external_link.h"
#include "game/account/save_manager.h"
#include "game/economy/deal_list_element.h"
#include "game/economy/deals.h"
#include "game/economy/deals_manager.h"
#include "game/economy/external_pages.h"
#include "game/match/translate_key.h"
#include "match_fixture.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "services/backend/backend_service.h"
#include "services/backend/player_data.h"
#include "services/backend/storage/sql.h"

namespace tavro::game::testing {
namespace {

constexpr double kDealsTimeout = 10.0;

TEST(DealText, ParsesEveryFieldAndPrintsBackWithTheCurrencyName) {
  const Deal deal("2,GC,100,abc,4,0");
  EXPECT_EQ(deal.GetId(), 2);
  EXPECT_EQ(deal.GetAwardType(), Deal::Currency::GC);
  EXPECT_EQ(deal.GetAward(), 100);
  EXPECT_EQ(deal.GetLink(), "abc");
  EXPECT_EQ(deal.GetDealType(), Deal::Type::discord);
  EXPECT_EQ(deal.GetDescription(), Deal::Description::subscribe);
  EXPECT_EQ(deal.ToString(), "2,GC,100,abc,4,0");

  struct Case {
    const char* text;
    const char* printed;
  };
  // The currency may also be given as a number: 1 prints as GC and 0 as SC. The last two fields
  // are the type and description, so 1,SC,5,a,b,3,2 keeps a,b as its link, comma included.
  for (const Case& c : {Case{"4,1,50,abc,2,4", "4,GC,50,abc,2,4"}, Case{"0,0,7,x,5,1", "0,SC,7,x,5,1"},
                        Case{"1,SC,5,a,b,3,2", "1,SC,5,a,b,3,2"}}) {
    EXPECT_EQ(Deal(c.text).ToString(), c.printed) << c.text;
  }
  // In order: empty text, five fields instead of six, an unknown currency, an id that is no
  // number, and an award in exponent form, which does not pass as an integer.
  for (const char* bad : {"", "2,GC,100,abc,4", "2,XC,100,abc,4,0", "x,GC,100,abc,4,0", "2,GC,1e2,abc,4,0"}) {
    EXPECT_THROW(Deal{std::string(bad)}, std::invalid_argument) << bad;
  }
}

TEST(DealText, TheManagerNumbersDealsByPlaceAndWritesTheTitleDataArray) {
  DealsManager manager;
  // Both deals start with id 7. PrintDeals overwrites the ids with list positions, so they become
  // 0 and 1 and no longer clash.
  manager.deals = {Deal("7,GC,50,a,0,0"), Deal("7,SC,20,b,2,4")};
  manager.PrintDeals();
  EXPECT_EQ(manager.deals[1].GetId(), 1);
  EXPECT_EQ(nlohmann::json::parse(manager.output), nlohmann::json({"0,GC,50,a,0,0", "1,SC,20,b,2,4"}));
}

class DealsScreen : public ::testing::Test {
 protected:
  DealsScreen() {
    fixture_.AddDevice("A");
    // ASSERT_ macros cannot be used in a constructor, so a failed wait is only recorded here and
    // the test body still runs.
    EXPECT_TRUE(fixture_.RunUntil([&] { return Screen().deals.has_value(); }, kDealsTimeout));
    // The sign-in's other requests are answered too, so none of them lands in
    // the middle of a test that writes to the account behind the phone's back.
    EXPECT_TRUE(fixture_.RunUntil(
        [&] {
          // Backend::Client() takes no device, so the count is read inside On, which has finished
          // by the time pending is compared.
          std::size_t pending = 0;
          fixture_.On("A", [&] { pending = Backend::Client().PendingRequests(); });
          return pending == 0;
        },
        kDealsTimeout));
    fixture_.RunFor(0.5);
  }

  Deals& Screen(const std::string& name = "A") { return *Deals::Instance(fixture_.device(name)); }
  std::string T(const char* key) { return TranslateKey(fixture_.device("A"), key); }
  // Requests the inventory and returns the gold once the answer is in. Subscribing before the
  // request means the answer cannot be missed, and reading GetGC only afterwards avoids a stale
  // balance. The bool that comes with the answer is ignored.
  int Gold() {
    int answers = 0;
    // Declared after answers and therefore destroyed before it, since the callback refers to that
    // local.
    engine::Subscription counting;
    fixture_.On("A", [&] {
      counting = Backend::Client().OnAnswer.Subscribe(
          [&](const std::string& call, bool) { answers += call == "GetInventory" ? 1 : 0; });
      Backend::LoadInventory();
    });
    EXPECT_TRUE(fixture_.RunUntil([&] { return answers > 0; }, kDealsTimeout));
    int gold = 0;
    fixture_.On("A", [&] { gold = Backend::GetGC(); });
    return gold;
  }
  bool ConsumePanelOpen() { return Screen().dealsConsumePanel->activeSelf(); }

  MatchFixture fixture_;
};

TEST_F(DealsScreen, ADealConsumedOncePaysOnce) {
  Deals& deals = Screen();
  fixture_.On("A", [&] { deals.Open(); });
  EXPECT_EQ(deals.getAvailableDeals(), 6);
  ASSERT_EQ(deals.dealsList.size(), 6u);
  EXPECT_EQ(deals.dealsList[0]->desription->text(), T("Subscribe"));
  EXPECT_EQ(deals.dealsList[2]->award->text(), "+100");
  EXPECT_EQ(deals.dealsButtonsText[2]->text(), T("SUBSCRIBE"));
  // Filtering refills the rows from the front: the only youtube deal moves to row 0. The filter
  // then goes back to all, because the row counts further down cover the full list.
  fixture_.On("A", [&] { deals.SetupDealsType(Deal::Type::youtube); });
  ASSERT_EQ(deals.filteredDeals.size(), 1u);
  EXPECT_EQ(deals.dealsList[0]->desription->text(), T("Watch a video"));
  fixture_.On("A", [&] { deals.SetupDealsType(Deal::Type::all); });

  const int before = Gold();
  std::vector<std::string> opened;
  engine::Subscription opening;
  fixture_.On("A", [&] {
    opening = ExternalLink::OnOpen().Subscribe([&](const std::string& url) { opened.push_back(url); });
    // The discord deal's fixed button, as a tap sends it.
    deals.dealsButtons[2]->Press();
  });
  // The press opens the link at once, before the server has answered: the panel still says LOADING
  // and its button is off.
  EXPECT_EQ(opened, std::vector<std::string>{"https://discord.gg/tavro"});
  EXPECT_EQ(deals.dealsConsumeHeader->text(), T("LOADING"));
  EXPECT_FALSE(deals.dealsConsumeButton->interactable());
  ASSERT_TRUE(fixture_.RunUntil([&] { return deals.dealsConsumeHeader->text() == T("DONE!"); }, kDealsTimeout));
  EXPECT_EQ(deals.dealsGoldAward->text(), "+100");
  EXPECT_TRUE(deals.dealsGoldAwardPanel->activeSelf());
  EXPECT_FALSE(deals.dealsSilverAwardPanel->activeSelf());
  EXPECT_FALSE(deals.dealsLoading->activeSelf());
  EXPECT_EQ(deals.getAvailableDeals(), 5);
  // The consumed deal leaves the list, 6 to 5, while its fixed button stays in place, marked DONE
  // and disabled.
  EXPECT_EQ(deals.dealsList.size(), 5u);
  EXPECT_EQ(deals.dealsButtonsText[2]->text(), T("DONE"));
  EXPECT_FALSE(deals.dealsButtons[2]->interactable());
  fixture_.On("A", [&] { deals.dealsConsumeButton->Press(); });
  EXPECT_FALSE(ConsumePanelOpen());

  // Asking again is refused by the server: the panel closes and nothing more is paid.
  fixture_.On("A", [&] { deals.ConsumeDeal(2); });
  ASSERT_TRUE(fixture_.RunUntil([&] { return !ConsumePanelOpen(); }, kDealsTimeout));
  // A single payment of 100, although the deal was asked for twice.
  EXPECT_EQ(Gold(), before + 100);

  // The next launcher start reads the consumed deal back from the server.
  fixture_.On("A", [&] { fixture_.device("A").messages().Send("OnLoadConsumedDeals"); });
  ASSERT_TRUE(fixture_.RunUntil([&] { return deals.IsConsumed(2); }, kDealsTimeout));
}

TEST_F(DealsScreen, StartingADealOpensItsTypesPageAndAsksToConsumeItExceptForVk) {
  Deals& deals = Screen();
  const ExternalPages* pages = nullptr;
  int consumeAnswers = 0;
  std::vector<std::string> opened;
  engine::Subscription answers;
  engine::Subscription opening;
  fixture_.On("A", [&] {
    pages = ExternalPages::Of(fixture_.device("A"));
    answers = Backend::Client().OnAnswer.Subscribe(
        [&](const std::string& call, bool) { consumeAnswers += call == "ConsumeDeal" ? 1 : 0; });
    opening = ExternalLink::OnOpen().Subscribe([&](const std::string& url) { opened.push_back(url); });
  });
  // Ids the server does not know: each request is answered with a refusal and pays nothing.
  const std::vector<Deal> list{Deal("20,GC,5,vid,2,4"),  Deal("21,GC,5,pic,3,0"),  Deal("22,GC,5,chan,5,0"),
                               Deal("23,GC,5,code,4,0"), Deal("24,GC,5,page,1,1"), Deal("25,GC,5,grp,0,0")};
  ASSERT_NE(pages, nullptr);
  struct Case {
    int id;
    std::string page;  // empty: opens nothing
    bool consumes;
  };
  // A page is the prefix for the deal's type followed by its link, with a closing slash for types
  // 2 and 3 only: deal 20 opens videoWatch plus vid/, deal 23 opens chatInvite plus code. Types 1
  // and 0 open no link, and type 0 does not ask the server either.
  const Case cases[] = {
      {20, pages->videoWatch + "vid/", true},
      {21, pages->photoProfile + "pic/", true},
      {22, pages->messengerPage + "chan", true},
      {23, pages->chatInvite + "code", true},
      {24, "", true},
      {25, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    opened.clear();
    // consumeAnswers keeps growing over the cases, so only an answer beyond this count belongs to
    // the current deal.
    const int answered = consumeAnswers;
    fixture_.On("A", [&] {
      deals.deals = list;  // a refusal reloads the server's list
      deals.StartDeal(c.id);
    });
    EXPECT_EQ(opened, c.page.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.page});
    EXPECT_EQ(ConsumePanelOpen(), c.consumes);
    if (c.consumes) {
      // Both waits must end before the next case, or its panel check would see the panel of this
      // deal.
      ASSERT_TRUE(fixture_.RunUntil([&] { return consumeAnswers > answered; }, kDealsTimeout));
      ASSERT_TRUE(fixture_.RunUntil([&] { return !ConsumePanelOpen(); }, kDealsTimeout));
    } else {
      // There is no answer to wait for, so some time is left for a stray request to show up.
      fixture_.RunFor(0.5);
      EXPECT_EQ(consumeAnswers, answered) << "nothing was asked";
    }
  }
}

TEST_F(DealsScreen, ARefusedDealClosesThePanelAndStaysAvailable) {
  Deals& deals = Screen();
  std::string id;
  fixture_.On("A", [&] { id = Backend::GetPlayerId(); });
  // Consumed on another phone: this one has not heard of it yet.
  auto& services = dynamic_cast<sim::EmbeddedServices&>(fixture_.harness().Services());
  services.Backend().database().RunTransaction(backendsvc::TxMode::ReadWrite, [&](backendsvc::SqlTransaction& tx) {
    // Written straight to the database and not announced to the phone, whose list still offers
    // deal 5; the refusal has to come from the server.
    backendsvc::SetReadOnlyValue(tx, id, "ConsumedDeals", "[5]");
  });
  fixture_.On("A", [&] {
    deals.Open();
    deals.StartDeal(5);
  });
  EXPECT_TRUE(ConsumePanelOpen());
  ASSERT_TRUE(fixture_.RunUntil([&] { return !ConsumePanelOpen(); }, kDealsTimeout));
  // A refusal does not mark the deal as consumed on the phone, so all 6 stay on offer.
  EXPECT_FALSE(deals.IsConsumed(5));
  EXPECT_EQ(deals.getAvailableDeals(), 6);
  EXPECT_EQ(deals.filteredDeals.size(), 6u);
}

TEST_F(DealsScreen, RatingWithFewStarsClosesAndWithFourAsksForTheStore) {
  fixture_.AddDevice("B");
  ASSERT_TRUE(fixture_.RunUntil([&] { return Screen("B").deals.has_value(); }, kDealsTimeout));
  struct Case {
    const char* device;
    int star;
    bool storePrompt;
  };
  // Star indexes start at 0: index 0 is one star and closes the panel, index 3 is four stars and
  // brings up the store prompt. Each case has its own phone, because a rating is used up like a
  // deal, under rateId.
  for (const Case& c : {Case{"A", 0, false}, Case{"B", 3, true}}) {
    Deals& deals = Screen(c.device);
    EXPECT_EQ(deals.rateText->text(), T("RATE NOW"));
    fixture_.On(c.device, [&] {
      deals.OpenRate();
      EXPECT_FALSE(deals.rateButton->interactable());
      deals.ratingStarButtons[static_cast<std::size_t>(c.star)]->Press();
      EXPECT_TRUE(deals.rateButton->interactable());
      EXPECT_TRUE(deals.ratingStars[static_cast<std::size_t>(c.star)]->activeSelf());
      // The chosen star is lit and the next one is not. The + 1 needs a star after the chosen one,
      // so the last star cannot serve as a case.
      EXPECT_FALSE(deals.ratingStars[static_cast<std::size_t>(c.star) + 1]->activeSelf());
      deals.rateButton->Press();
    });
    EXPECT_TRUE(deals.rateLoading->activeSelf());
    ASSERT_TRUE(fixture_.RunUntil([&] { return deals.IsConsumed(deals.rateId); }, kDealsTimeout)) << c.device;
    EXPECT_EQ(deals.ratePanel->activeSelf(), c.storePrompt) << c.device;
    EXPECT_EQ(deals.rateInGooglePlay->activeSelf(), c.storePrompt) << c.device;
    EXPECT_EQ(deals.rateText->text(), T("DONE"));
    EXPECT_FALSE(deals.rateOpenButton->interactable());
  }
  std::vector<std::string> opened;
  engine::Subscription opening;
  fixture_.On("B", [&] {
    opening = ExternalLink::OnOpen().Subscribe([&](const std::string& url) { opened.push_back(url); });
    // B still has its panel open from the store prompt above; going to the store closes it.
    Screen("B").OpenGooglePlayRate();
  });
  EXPECT_EQ(opened, std::vector<std::string>{"https://play.google.com/store/apps/details?id=com.tavro.game"});
  EXPECT_FALSE(Screen("B").ratePanel->activeSelf());
}

TEST_F(DealsScreen, ThePopupCountsTheDealsLeftWhenThePlayerAskedForIt) {
  Deals& deals = Screen();
  fixture_.On("A", [&] { deals.LoadDealsPopup(); });
  EXPECT_FALSE(deals.dealsCountPopup->activeSelf()) << "off until the player turns it on";
  fixture_.On("A", [&] {
    deals.dealsToggle->SetIsOn(true);
    EXPECT_TRUE(SaveManager::GetBool("DealsAtStart", true));
    deals.LoadDealsPopup();
  });
  EXPECT_TRUE(deals.dealsCountPopup->activeSelf());
  // The translated pattern is known only at run time, hence fmt::runtime. The count is 6 because
  // nothing was consumed in this test.
  EXPECT_EQ(deals.dealsCountText->text(), fmt::format(fmt::runtime(T("You have available deals")), 6));
}

}  // namespace
}  // namespace tavro::game::testing
