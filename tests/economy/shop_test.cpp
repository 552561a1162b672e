/*
 * Drives the launcher's shop on one simulated phone against the embedded backend: purchases, tabs
 * and scrolling, advert rewards, the special deal, promo codes and the banner carousel. The usual
 * path is an action inside fixture_.On, a RunUntil that waits for the answer, then checks on the
 * widgets, on the phone's cached balance and on the number of answers per call. Grants go straight
 * into the database, so the phone sees them only after an inventory reload. Views, timeouts and
 * deal ends are kept through SaveManager, which several tests fill beforehand to start from a
 * chosen state.
 */
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/tavro/sim/embedded_services.h"
#include "game/account/backend.h"
#include "game/account/save_manager.h"
#include "game/economy/device_date_text.h"
#include "game/economy/launcher_panels.h"
#include "game/economy/promotions.h"
#include "game/economy/shop.h"
#include "game/economy/special_deal.h"
#include "game/lobby/ads.h"
#include "game/lobby/ads_manager.h"
#include "game/lobby/launcher_palette.h"
#include "game/match/translate_key.h"
#include "game/social/messenger_calendar.h"
#include "match_fixture.h"
#include "platform/ads/local_advert_simulator.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "platform/engine/world.h"
#include "services/backend/admin.h"
#include "services/backend/backend_service.h"
#include "services/backend/content_store.h"

namespace tavro::game::testing {
namespace {

// Upper bound for each wait on an answer; RunUntil returns as soon as its condition holds and
// gives false when the time runs out.
constexpr double kShopAnswerTimeout = 10.0;

// One signed-in phone on the embedded services, with its launcher's shop.
class ShopScreen : public ::testing::Test {
 protected:
  ShopScreen() {
    fixture_.AddDevice("A");
    fixture_.On("A", [this] {
      playerId_ = Backend::GetPlayerId();
      // Counts answers by call name whatever their outcome, so a refused purchase counts as well.
      // Tests compare these numbers to prove that a tap did or did not reach the backend.
      answers_ = Backend::Client().OnAnswer.Subscribe([this](const std::string& call, bool) { ++calls_[call]; });
    });
    // The store's prices and the first inventory are in.
    EXPECT_TRUE(fixture_.RunUntil(
        [this] {
          bool loaded = false;
          fixture_.On("A", [&] { loaded = !Backend::storeItems().empty(); });
          return loaded;
        },
        kShopAnswerTimeout));
    // The player agrees to adverts; the first ones load meanwhile.
    fixture_.On("A", [this] { A().world().FindObjectOfType<Ads>(true)->SetContest(true); });
    // Gives the first adverts time to load, so that a test's first tap on a video has one to show.
    fixture_.RunFor(1.0);
  }

  engine::Device& A() { return fixture_.device("A"); }
  Shop& shop() { return *Shop::Instance(A()); }
  SpecialDeal& deal() { return *A().world().FindObjectOfType<SpecialDeal>(true); }
  Promotions& carousel() { return *Promotions::Instance(A()); }
  ads::LocalAdvertSimulator& adverts() { return dynamic_cast<ads::LocalAdvertSimulator&>(AdsManager::ServiceOf(A())); }
  std::string T(const char* key) { return TranslateKey(A(), key); }
  std::int64_t Now() {
    std::int64_t now = 0;
    fixture_.On("A", [&] { now = DeviceDateText::Now(); });
    return now;
  }
  // Moves the phone's wall clock on without playing the time.
  void MoveClock(std::int64_t seconds) {
    // Only the calendar moves, so timers that run on played time don't advance. Run the fixture a
    // little afterwards for the screen to notice the new time.
    fixture_.On("A", [&] { MessengerCalendar::Of(A()).SetNow(MessengerCalendar::Of(A()).UtcNow() + seconds); });
  }
  backendsvc::Database& db() {
    return dynamic_cast<sim::EmbeddedServices&>(fixture_.harness().Services()).Backend().database();
  }
  // Changes the stored balance behind the phone's back. Call ReloadInventory before reading
  // Balance or buying with the granted amount.
  void Grant(const std::string& currency, std::int64_t amount) {
    backendsvc::AdminGrant(db(), *backendsvc::LoadStoredContent(db()), playerId_, currency, amount, "shop test", 0);
  }
  int Balance(const char* currency) {
    int balance = 0;
    // Reads the balance the phone has cached, which can lag behind the database until the next
    // inventory answer.
    fixture_.On("A", [&] { balance = Backend::currencies()[currency]; });
    return balance;
  }
  void ReloadInventory() {
    // Waits for the count to rise above its earlier value, because inventories loaded before this
    // call are already in it. The fatal assertion leaves only this helper, not the test that
    // called it.
    const int before = calls_["GetInventory"];
    fixture_.On("A", [] { Backend::LoadInventory(); });
    ASSERT_TRUE(fixture_.RunUntil([&] { return calls_["GetInventory"] > before; }, kShopAnswerTimeout));
  }
  // The shop item that sells `id` for `currency`.
  int ItemIndex(const std::string& id, ShopItem::Currency currency) {
    for (std::size_t i = 0; i < shop().shopItems.size(); ++i) {
      if (shop().shopItems[i].id == id && shop().shopItems[i].currency == currency) return static_cast<int>(i);
    }
    ADD_FAILURE() << "no shop item " << id;
    return 0;
  }

  MatchFixture fixture_;
  std::string playerId_;
  std::map<std::string, int> calls_;
  engine::Subscription answers_;
};

TEST_F(ShopScreen, AWeaponSkinBoughtWithGrantedSilverIsChargedOnceEvenWhenTappedTwice) {
  const int gold = Balance("GC");
  // The difference is granted, not the full price, so that any starting silver is counted in and
  // the purchase must leave exactly 0.
  Grant("SC", 6000 - Balance("SC"));  // exactly the price
  ReloadInventory();
  ASSERT_EQ(Balance("SC"), 6000);
  const int item = ItemIndex("AK47_Dragon", ShopItem::Currency::SC);
  // Loads the tab the skin is on; the item's price and its text are checked against the store's
  // 6000 after that.
  fixture_.On("A", [&] { shop().LoadShop(2); });
  EXPECT_EQ(shop().shopItems[item].price, 6000);
  EXPECT_EQ(shop().shopItems[item].priceText->text(), "6000");

  engine::Button& buy = *shop().shopItems[item].buyButton;
  // Both presses happen inside one On call, so no answer can arrive between them. The second Press
  // still returns true, as the button itself accepts it; the shop is what must ignore it, which
  // the single counted Purchase shows.
  fixture_.On("A", [&] {
    shop().Open();
    EXPECT_TRUE(buy.Press());
    EXPECT_TRUE(buy.Press());  // while the first is waiting for its answer
  });
  EXPECT_TRUE(shop().billingLoadPanel->activeSelf());
  EXPECT_FALSE(shop().purcasedItemPanel->activeSelf()) << "nothing is shown before the answer";
  ASSERT_TRUE(fixture_.RunUntil([&] { return !shop().IsPurchasing(); }, kShopAnswerTimeout));
  // The purchase answer and the inventory reload are separate calls, so the end of purchasing
  // doesn't yet mean that the new balance is in.
  ASSERT_TRUE(fixture_.RunUntil([&] { return Balance("SC") == 0; }, kShopAnswerTimeout)) << "the inventory reloaded";
  EXPECT_EQ(calls_["Purchase"], 1);
  EXPECT_FALSE(shop().billingLoadPanel->activeSelf());
  EXPECT_TRUE(shop().purcasedItemPanel->activeSelf());
  // shopItemsPurchased runs parallel to shopItems: the entry at the bought item's index is shown
  // and the others stay hidden.
  for (std::size_t i = 0; i < shop().shopItemsPurchased.size(); ++i) {
    EXPECT_EQ(shop().shopItemsPurchased[i]->activeSelf(), static_cast<int>(i) == item) << i;
  }
  EXPECT_FALSE(shop().shopParticles[0]->activeSelf());
  EXPECT_TRUE(shop().shopParticles[1]->activeSelf()) << "the silver effect";
  fixture_.On("A", [] { EXPECT_TRUE(Backend::GetItemInstanceId("AK47_Dragon").has_value()); });

  // Counts debits in the backend's own ledger, which would reveal a double charge even if the
  // phone had counted one answer.
  int debits = 0;
  for (const auto& entry : backendsvc::AdminLedger(db(), playerId_)) debits += entry.delta < 0 ? 1 : 0;
  EXPECT_EQ(debits, 1);
  EXPECT_EQ(Balance("GC"), gold) << "only silver was taken";

  // With the silver spent, the next tap is refused for want of funds.
  fixture_.On("A", [&] {
    // The panel is still up from the first purchase; hiding it makes the later check show that the
    // refused one didn't open it.
    SetActive(shop().purcasedItemPanel, false);
    EXPECT_TRUE(buy.Press());
  });
  ASSERT_TRUE(fixture_.RunUntil([&] { return !shop().IsPurchasing(); }, kShopAnswerTimeout));
  // The refusal is an answer too, which brings the count to two.
  EXPECT_EQ(calls_["Purchase"], 2);
  EXPECT_TRUE(shop().purchaseErrorPanel->activeSelf());
  EXPECT_FALSE(shop().purcasedItemPanel->activeSelf());
  EXPECT_FALSE(shop().billingLoadPanel->activeSelf());
}

TEST_F(ShopScreen, OpeningOnATabShowsOnlyThatTabWhetherTheShopWasClosedOrOpen) {
  // Gives the index of the visible tab, or -1 if none is, and fails when two are visible or the
  // visible tab's button lacks the selected colour.
  const auto shownTab = [this] {
    int shown = -1;
    for (std::size_t i = 0; i < shop().shopPanels.size(); ++i) {
      if (!shop().shopPanels[i]->activeSelf()) continue;
      EXPECT_EQ(shown, -1) << "two tabs shown";
      EXPECT_EQ(shop().shopButtons[i]->color(), LauncherPalette::selectedMenuColor);
      shown = static_cast<int>(i);
    }
    return shown;
  };
  fixture_.On("A", [&] {
    LauncherPanels& panels = *LauncherPanels::Instance(A());
    // The first OpenOn has to start from a closed shop; the second then covers the case where it
    // is already open on another tab.
    ASSERT_NE(panels.CurrentPanel(), LauncherPanel::Shop);
    shop().OpenOn(panels, 2);
    EXPECT_TRUE(shop().IsOpen());
    EXPECT_EQ(shownTab(), 2);
    EXPECT_EQ(shop().shopButtons[0]->color(), LauncherPalette::deselectedMenuColor);
    shop().OpenOn(panels, 1);
    EXPECT_EQ(shownTab(), 1);
    EXPECT_EQ(shop().shopButtons[2]->color(), LauncherPalette::deselectedMenuColor);
  });
}

TEST_F(ShopScreen, SnapToScrollsAnItemTwentyUnitsFromTheViewsLeftEdgeOverHalfASecond) {
  engine::RectTransform* content = nullptr;
  engine::RectTransform* item = nullptr;
  fixture_.On("A", [&] {
    content = shop().shopContentPanel->GetComponent<engine::RectTransform>();
    // Starts away from zero on both axes, so the checks can tell a horizontal scroll from one that
    // also resets the height.
    content->SetAnchoredPosition({-50.0f, 7.0f});
    // The skins tab sits 600 units into the content, the skin 150 units into the tab.
    shop().shopPanels[2]->AddComponent<engine::RectTransform>().SetAnchoredPosition({600.0f, 40.0f});
    engine::GameObject& itemObject =
        shop().shopItems[ItemIndex("AWP_Dragon", ShopItem::Currency::GC)].buyButton->gameObject();
    item = &itemObject.AddComponent<engine::RectTransform>();
    // The item is 600 + 150 = 750 units into the content, so bringing it 20 units from the left
    // edge puts the content at 20 - 750 = -730.
    item->SetAnchoredPosition({150.0f, -30.0f});
    shop().SnapTo(*item);
  });
  ASSERT_NE(content, nullptr);
  // Halfway through, the content must lie strictly between -50 and -730, which rules out a jump
  // straight to the target.
  fixture_.RunFor(0.25);
  EXPECT_LT(content->anchoredPosition().x, -50.0f);
  EXPECT_GT(content->anchoredPosition().x, 20.0f - 750.0f);
  // 0.25 + 0.3 s is just past the half second, so the scroll has ended and the position must be
  // exact.
  fixture_.RunFor(0.3);
  EXPECT_FLOAT_EQ(content->anchoredPosition().x, 20.0f - 750.0f);
  EXPECT_FLOAT_EQ(content->anchoredPosition().y, 7.0f);

  // The view itself is not in the content: nothing moves.
  fixture_.On("A", [&] { shop().SnapTo(*shop().shopScrollRect); });
  fixture_.RunFor(0.6);
  EXPECT_FLOAT_EQ(content->anchoredPosition().x, 20.0f - 750.0f);
}

TEST_F(ShopScreen, BuyingByIdTakesTheItemSoldInThatCurrencyAndAnUnsoldIdSendsNothing) {
  // Plenty of both currencies, so that lack of funds doesn't get in the way of the choice of item.
  Grant("GC", 100000);
  Grant("SC", 100000);
  ReloadInventory();
  fixture_.On("A", [&] { shop().LoadShop(2); });
  // The first two cases share an id and differ in currency, so a lookup by id alone would pick the
  // same item twice and fail one of them.
  const struct {
    void (Shop::*buy)(const std::string&);
    const char* id;
    ShopItem::Currency currency;
  } cases[] = {{&Shop::BuyItemSC, "AWP_Dragon", ShopItem::Currency::SC},
               {&Shop::BuyItemGC, "AWP_Dragon", ShopItem::Currency::GC},
               {&Shop::BuyItemSC, "M4_Tiger", ShopItem::Currency::SC}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    fixture_.On("A", [&] { (shop().*c.buy)(c.id); });
    ASSERT_TRUE(fixture_.RunUntil([&] { return !shop().IsPurchasing(); }, kShopAnswerTimeout));
    // lastBoughtItemId is an index into shopItems, not the store's id.
    EXPECT_EQ(shop().lastBoughtItemId, ItemIndex(c.id, c.currency));
  }
  // The count is taken after the three purchases, so any further Purchase answer would show as a
  // rise.
  const int sent = calls_["Purchase"];
  fixture_.On("A", [&] {
    shop().BuyItemSC("starter_pack");  // sold for gold only
    shop().BuyItemGC("no_such_item");
    EXPECT_FALSE(shop().IsPurchasing());
  });
  // An unwanted request would need time to be answered, so time is played before the count is
  // compared.
  fixture_.RunFor(0.5);
  EXPECT_EQ(calls_["Purchase"], sent);
}

TEST_F(ShopScreen, OtherPurchaseErrorsOnlyTakeTheLoadingDown) {
  Grant("GC", 500);
  ReloadInventory();
  // Read after the grant and reload, so the final comparison shows whether the refused purchase
  // took any gold.
  const int gold = Balance("GC");
  const int item = ItemIndex("Karambit_Default", ShopItem::Currency::GC);
  fixture_.On("A", [&] {
    shop().shopItems[item].price = 1;  // not the store's price: refused
    // BuyItemForVC takes the item's index and sends the price held in the item, which is why the
    // changed price reaches the backend.
    shop().BuyItemForVC(item);
  });
  ASSERT_TRUE(fixture_.RunUntil([&] { return !shop().IsPurchasing(); }, kShopAnswerTimeout));
  // Unlike a lack of funds, this refusal opens no error panel; the player just gets the shop back.
  EXPECT_FALSE(shop().billingLoadPanel->activeSelf());
  EXPECT_FALSE(shop().purchaseErrorPanel->activeSelf());
  EXPECT_FALSE(shop().purcasedItemPanel->activeSelf());
  ReloadInventory();
  EXPECT_EQ(Balance("GC"), gold);
}

TEST_F(ShopScreen, StoredViewsAboveTheMaximumPauseTheAdvertsUntilTheTimeoutPasses) {
  const std::int64_t now = Now();
  fixture_.On("A", [&] {
    SaveManager::SaveInt("AdViewsCount", 7, true);
    // 59 * 60 + 30 seconds is under an hour, so the countdown reads 59:30 without an hours part.
    SaveManager::SaveString("AdTimeout", DeviceDateText::Format(now + 59 * 60 + 30), true);
    shop().LoadAdsCount();
  });
  // The stored 7 is cut down to the maximum of 5, and the label counts what is left: 5 - 5 gives
  // "0 / 5".
  EXPECT_EQ(shop().viewsCount, 5);
  EXPECT_FALSE(shop().adViewsButton[0]->interactable());
  EXPECT_EQ(shop().adCounts[0]->text(), "0 / 5");
  EXPECT_EQ(shop().adText[0]->text(), "59:30");

  fixture_.On("A", [&] {
    // 3723 s is 3600 + 2 * 60 + 3, and from an hour up the text has three parts: 01:02:03.
    SaveManager::SaveString("AdTimeout", DeviceDateText::Format(now + 3723), true);
    shop().LoadAdsCount();
  });
  EXPECT_EQ(shop().adText[0]->text(), "01:02:03");

  MoveClock(3723);
  // Moving the clock plays no time; the shop needs this short run to see that the timeout has
  // passed.
  fixture_.RunFor(1.1);
  EXPECT_EQ(shop().viewsCount, 0);
  EXPECT_TRUE(shop().adViewsButton[0]->interactable());
  EXPECT_EQ(shop().adText[0]->text(), T("FREE"));
  EXPECT_EQ(shop().adCounts[0]->text(), "5 / 5");
  // The reset is stored as well, so a later LoadAdsCount doesn't bring the old views back.
  fixture_.On("A", [] { EXPECT_EQ(SaveManager::GetInt("AdViewsCount", -1, true), 0); });
}

TEST_F(ShopScreen, OnlyAnEarnedAdvertRewardIsAskedForAndCounted) {
  const int gold = Balance("GC");
  engine::Button& watch = *shop().adViewsButton[0];
  fixture_.On("A", [&] { shop().Open(); });

  adverts().SetPlaySeconds(2.0);

  // Closed before its reward: nothing is asked of the backend, a new video is loaded.
  const int loads = adverts().rewardedLoads();
  adverts().SkipNext();
  fixture_.On("A", [&] { EXPECT_TRUE(watch.Press()); });
  fixture_.RunFor(2.5);  // closed half way through, and the replacement is in
  EXPECT_EQ(calls_["FinishVideo"], 0);
  EXPECT_EQ(shop().viewsCount, 0);
  EXPECT_GT(adverts().rewardedLoads(), loads);

  // A load that failed leaves nothing to show: the tap only asks for another.
  adverts().FailNextLoad("no fill");
  // This load uses up the failure set above, so the loads after it succeed.
  fixture_.On("A", [] { AdsManager::LoadRewardedAd(); });
  fixture_.RunFor(0.5);
  const int afterFailure = adverts().rewardedLoads();
  fixture_.On("A", [&] { watch.Press(); });
  fixture_.RunFor(1.0);
  EXPECT_EQ(calls_["FinishVideo"], 0);
  // One load more than before: the tap found no video and asked for one. That video is the one the
  // next tap shows.
  EXPECT_EQ(adverts().rewardedLoads(), afterFailure + 1);
  EXPECT_FALSE(shop().adRewardPanel->activeSelf());

  // Watched to the end: the video's reward, its panel, and one view counted.
  fixture_.On("A", [&] { watch.Press(); });
  ASSERT_TRUE(fixture_.RunUntil([&] { return shop().adRewardPanel->activeSelf(); }, kShopAnswerTimeout));
  EXPECT_EQ(calls_["FinishVideo"], 1);
  EXPECT_EQ(shop().viewsCount, 1);
  EXPECT_EQ(shop().adCounts[0]->text(), "4 / 5");
  // Each award has its own panel, and the one whose key matches the reward is the one shown.
  for (const auto& award : shop().adAwards) EXPECT_EQ(award.panel->activeSelf(), award.key == "5 GC") << award.key;
  // The reward panel opens before the new balance is sure to be in, so the balance gets its own
  // wait.
  ASSERT_TRUE(fixture_.RunUntil([&] { return Balance("GC") == gold + 5; }, kShopAnswerTimeout));
}

TEST_F(ShopScreen, TheFifthViewStartsAnHourPauseStoredForTheUser) {
  // No time is played between this reading and the checks, so the stored end can be compared
  // exactly with now + 3600.
  const std::int64_t now = Now();
  fixture_.On("A", [&] {
    SaveManager::SaveInt("AdViewsCount", 4, true);
    shop().LoadAdsCount();
    // The view goes from 4 to 5, the maximum, which is what starts the pause.
    shop().AddAdView();
  });
  EXPECT_FALSE(shop().adViewsButton[0]->interactable());
  EXPECT_EQ(shop().adText[0]->text(), "01:00:00");
  fixture_.On("A",
              [&] { EXPECT_EQ(DeviceDateText::Parse(SaveManager::GetString("AdTimeout", "", true)), now + 3600); });
}

TEST_F(ShopScreen, TheSpecialDealCountsDownFromFirstSightAndGoesOnceItsBundleIsOwned) {
  ASSERT_EQ(deal().dealName, "starter_pack");
  EXPECT_TRUE(deal().IsAvailable()) << "seen at the first inventory";
  fixture_.On("A", [&] {
    // The deal's end was stored at first sight during setup. Deleting it makes CheckDeal start a
    // fresh five days, so the text is known to the second.
    SaveManager::Delete("starter_packendTimer");
    deal().CheckDeal();
  });
  const std::string first = deal().specialDealTimer->text();
  EXPECT_EQ(first, "5d.  00:00:00");
  // Waits for the first tick, which takes one second off 5 days and so turns the text into 4d
  // 23:59:59.
  ASSERT_TRUE(fixture_.RunUntil([&] { return deal().specialDealTimer->text() != first; }, 1.5));
  EXPECT_EQ(deal().specialDealTimer->text(), "4d.  23:59:59");
  EXPECT_EQ(deal().specialDealTimerInPanel->text(), "4d.  23:59:59");
  EXPECT_TRUE(carousel().promotions[deal().promotionId].Available());

  // Restarting keeps the stored end; owning the bundle withdraws the offer.
  fixture_.On("A", [&] { deal().CheckDeal(); });
  // Had CheckDeal started the countdown anew, the text would begin with 5d again.
  EXPECT_EQ(deal().specialDealTimer->text().substr(0, 4), "4d. ");
  Grant("GC", 99);
  ReloadInventory();
  fixture_.On("A", [&] {
    shop().LoadShop(1);
    shop().BuyItemGC("starter_pack");
  });
  // The offer goes once the phone knows it owns the bundle, which comes some time after the tap.
  ASSERT_TRUE(fixture_.RunUntil([&] { return !deal().IsAvailable(); }, kShopAnswerTimeout));
  EXPECT_FALSE(deal().specialDealPanel->activeSelf());
  EXPECT_FALSE(carousel().promotions[deal().promotionId].Available());
  EXPECT_TRUE(shop().shopParticles[0]->activeSelf()) << "the gold effect";
}

TEST_F(ShopScreen, AnEndedSpecialDealIsNotOfferedAgain) {
  fixture_.On("A", [&] {
    // A stored end two seconds ahead replaces the five days, so the deal can run out within the
    // test.
    SaveManager::SaveString("starter_packendTimer", DeviceDateText::Format(DeviceDateText::Now() + 2), true);
    deal().CheckDeal();
  });
  EXPECT_TRUE(deal().IsAvailable());
  EXPECT_EQ(deal().specialDealTimer->text(), "00:00:02");
  fixture_.RunFor(3.0);
  EXPECT_FALSE(deal().IsAvailable());
  // The past end stays stored, and CheckDeal takes it as ended. A missing end, as in the test
  // above, would start a new countdown.
  fixture_.On("A", [&] { deal().CheckDeal(); });
  EXPECT_FALSE(deal().IsAvailable());
}

TEST_F(ShopScreen, PromoCodesShowTheAmountOrTheReasonAndTheFieldComesBack) {
  struct Case {
    std::string code;
    std::string shown;  // the award text, or the key of the error text
    bool granted;
  };
  // The order matters: the first code is granted, and the second is the same code in capitals, so
  // it counts as used. Letter case makes no difference.
  const std::vector<Case> cases{
      {"tavro", "+50", true},
      {"TAVRO", "PromoCodeUsed", false},
      {"NO-SUCH-CODE", "PromoCodeInvalid", false},
  };
  const int gold = Balance("GC");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const int reloads = calls_["GetInventory"];
    const int redeems = calls_["RedeemPromoCode"];
    fixture_.On("A", [&] {
      // Hides the panel left by the granted case, so the refused ones can prove that they don't
      // open it.
      SetActive(shop().promocodeAwardPanel, false);
      shop().inputPromoCode->SetText(c.code);
      shop().RedeemPromoCode();
      shop().RedeemPromoCode();  // a second tap while waiting sends nothing
    });
    EXPECT_TRUE(shop().loadingPromoCode->activeSelf());
    EXPECT_FALSE(shop().inputPromoCode->gameObject().activeSelf());
    ASSERT_TRUE(fixture_.RunUntil([&] { return !shop().IsRedeeming(); }, kShopAnswerTimeout));
    // Lets the inventory reload of a grant arrive, and gives an unwanted second request time to
    // show up in the counts.
    fixture_.RunFor(0.5);
    EXPECT_EQ(calls_["RedeemPromoCode"], redeems + 1);
    EXPECT_FALSE(shop().loadingPromoCode->activeSelf());
    EXPECT_TRUE(shop().inputPromoCode->gameObject().activeSelf());
    if (c.granted) {
      EXPECT_TRUE(shop().promocodeAwardPanel->activeSelf());
      EXPECT_EQ(shop().promocodeAward->text(), c.shown);
      EXPECT_EQ(calls_["GetInventory"], reloads + 1);
      EXPECT_EQ(Balance("GC"), gold + 50);
    } else {
      EXPECT_FALSE(shop().promocodeAwardPanel->activeSelf());
      EXPECT_TRUE(shop().errorPromoCode->gameObject().activeSelf());
      EXPECT_EQ(shop().errorPromoCode->text(), T(c.shown.c_str()));
      // Guards against a missing translation, where the text would be the bare key and the check
      // above could still pass.
      EXPECT_NE(shop().errorPromoCode->text(), c.shown) << "shown translated";
      EXPECT_EQ(calls_["GetInventory"], reloads);
    }
  }
}

TEST_F(ShopScreen, APromoCodeTheServiceRefusesShowsItsMessage) {
  fixture_.On("A", [&] {
    // A code of 65 characters is refused as a request, not judged as unknown or used. The text
    // shown is then the service's own message, which names the promoCode field, and not a
    // translated reason.
    shop().inputPromoCode->SetText(std::string(65, 'X'));
    shop().RedeemPromoCode();
  });
  ASSERT_TRUE(fixture_.RunUntil([&] { return !shop().IsRedeeming(); }, kShopAnswerTimeout));
  EXPECT_TRUE(shop().inputPromoCode->gameObject().activeSelf());
  EXPECT_TRUE(shop().errorPromoCode->gameObject().activeSelf());
  EXPECT_NE(shop().errorPromoCode->text().find("promoCode"), std::string::npos) << shop().errorPromoCode->text();

  // An empty field sends nothing.
  const int redeems = calls_["RedeemPromoCode"];
  fixture_.On("A", [&] {
    shop().inputPromoCode->SetText("");
    shop().RedeemPromoCode();
  });
  // Checked before any time is played: an empty field must not even start waiting.
  EXPECT_FALSE(shop().IsRedeeming());
  fixture_.RunFor(0.5);
  EXPECT_EQ(calls_["RedeemPromoCode"], redeems);
}

// Five banners of which the test chooses the available ones.
class PromotionCarousel : public ShopScreen {
 protected:
  PromotionCarousel() {
    fixture_.On("A", [this] {
      carousel_ = &Promotions::Create(A(), nullptr, {"b0", "b1", "b2", "b3", "b4"});
      // Banners start out available, so switching off 0, 2 and 4 leaves 1 and 3 to take turns.
      for (int id : {0, 2, 4}) carousel_->EnablePromotion(id, false);
    });
  }
  // Gives the index of the visible banner, or -1 if none is, and fails when two are visible at
  // once.
  int Shown() {
    int shown = -1;
    for (std::size_t i = 0; i < carousel_->promotions.size(); ++i) {
      if (carousel_->promotions[i].panel->activeSelf()) {
        EXPECT_EQ(shown, -1) << "two banners shown";
        shown = static_cast<int>(i);
      }
    }
    return shown;
  }
  // The banners shown at the middle of each of the next `turns` rotation periods.
  std::vector<int> Rotation(int turns) {
    std::vector<int> seen;
    // A turn lasts 2 s, so starting 1 s in keeps the samples away from the moment of change. The
    // run also ends inside a turn: after four samples 9 s have passed, which is the fifth turn.
    fixture_.RunFor(1.0);
    for (int i = 0; i < turns; ++i) {
      seen.push_back(Shown());
      fixture_.RunFor(2.0);
    }
    return seen;
  }
  // Borrowed from the device's world; the fixture doesn't delete it.
  Promotions* carousel_ = nullptr;
};

TEST_F(PromotionCarousel, TheAvailableBannersTakeTurnsAndAChoiceHoldsTwentySeconds) {
  EXPECT_EQ(carousel_->availablePromotions, (std::vector<int>{1, 3}));
  EXPECT_EQ(Rotation(4), (std::vector<int>{1, 3, 1, 3}));
  // The fifth turn belongs to banner 1 again, so pressing the toggle of 3 is a real change.
  ASSERT_EQ(Shown(), 1);
  fixture_.On("A", [&] { carousel_->promotions[3].toggle->Press(); });
  EXPECT_EQ(Shown(), 3);
  EXPECT_TRUE(carousel_->promotions[3].toggle->isOn());
  EXPECT_FALSE(carousel_->promotions[1].toggle->isOn());
  // 19.5 s after the press the choice still holds; at 20.5 s it has ended and the turn has passed
  // from 3 around to 1.
  fixture_.RunFor(19.5);
  EXPECT_EQ(Shown(), 3);
  fixture_.RunFor(1.0);
  EXPECT_EQ(Shown(), 1);
  EXPECT_EQ(Rotation(2), (std::vector<int>{1, 3}));
}

TEST_F(PromotionCarousel, DisablingTheShownBannerJumpsToTheFirstAvailable) {
  fixture_.On("A", [&] {
    // With 4 back the available banners are 1, 3 and 4, so going to 1 after 3 is disabled differs
    // from going on to the next one, 4.
    carousel_->EnablePromotion(4, true);
    carousel_->SelectPromotion(3);
  });
  ASSERT_EQ(Shown(), 3);
  fixture_.On("A", [&] { carousel_->EnablePromotion(3, false); });
  EXPECT_EQ(Shown(), 1);
  EXPECT_FALSE(carousel_->promotions[3].activation->gameObject().activeSelf());
  fixture_.On("A", [&] {
    carousel_->EnablePromotion(1, false);
    carousel_->EnablePromotion(4, false);
  });
  EXPECT_EQ(Shown(), -1) << "none available, none shown";
  // Longer than a 2 s turn, so the rotation comes due with no banner available and must leave all
  // of them hidden.
  fixture_.RunFor(3.0);
  EXPECT_EQ(Shown(), -1);
}

}  // namespace
}  // namespace tavro::game::testing
