/*
 * Exercises the referral screen end to end: the date text of a list row, redeeming another
 * player's code, the referrer's list and its paging. Two devices, A the referrer and B the
 * redeemer, share one fixture on the embedded services. Actions run inside fixture_.On for the
 * device they belong to, then RunUntil plays time until the answers have changed the screen, and
 * the widgets are read directly. The paging test writes its players into the service's database
 * before A opens the screen.
 */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apps/tavro/sim/embedded_services.h"
#include "game/account/backend.h"
#include "game/economy/referrals.h"
#include "game/economy/referrals_list_element.h"
#include "game/economy/share_sheet.h"
#include "game/match/translate_key.h"
#include "match_fixture.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "services/backend/backend_service.h"
#include "services/backend/player_data.h"
#include "services/backend/storage/sql.h"

namespace tavro::game::testing {
namespace {

constexpr double kReferralsTimeout = 10.0;

// The offset is applied before the calendar day is taken: 23:00 on December 25 plus two hours is
// 01:00 on the 26th, and 01:00 on January 1 minus three hours is 22:00 on December 31 of the year
// before.
TEST(ReferralsRow, ShowsTheLocalCreationDayInLongForm) {
  using std::chrono::sys_days;
  using namespace std::chrono_literals;
  const struct {
    backend::Timestamp created;
    int offsetHours;
    const char* text;
  } cases[] = {
      {sys_days{2026y / 12 / 25} + 23h, 0, "Friday, December 25, 2026"},
      {sys_days{2024y / 2 / 29}, 0, "Thursday, February 29, 2024"},
      {sys_days{2026y / 12 / 25} + 23h, 2, "Saturday, December 26, 2026"},  // past local midnight
      {sys_days{2026y / 1 / 1} + 1h, -3, "Wednesday, December 31, 2025"},   // still the old year locally
  };
  for (const auto& c : cases) {
    // LongDate takes its offset in seconds, so two hours are passed as 7200.
    EXPECT_EQ(ReferralsListElement::LongDate(c.created, c.offsetHours * 3600), c.text) << c.offsetHours;
  }
  // A missing creation time gives an empty text instead of a made-up day.
  EXPECT_EQ(ReferralsListElement::LongDate(std::nullopt, 0), "");
}

class ReferralsScreen : public ::testing::Test {
 protected:
  ReferralsScreen() {
    fixture_.AddDevice("A");
    fixture_.AddDevice("B");
    // GetPlayerId names no device, so each id is read inside that device's On call. The ids double
    // as referral codes in the tests below.
    fixture_.On("A", [this] { idA_ = Backend::GetPlayerId(); });
    fixture_.On("B", [this] { idB_ = Backend::GetPlayerId(); });
  }

  Referrals& Screen(const std::string& name) { return *Referrals::Instance(fixture_.device(name)); }
  std::string T(const std::string& name, const char* key) { return TranslateKey(fixture_.device(name), key); }
  // Counts the device's answers of one call.
  engine::Subscription Count(const std::string& name, const char* call, int& answers) {
    // The callback writes to the caller's counter by reference, so the counter must outlive the
    // subscription. Refused calls are counted too, since the second argument is ignored.
    engine::Subscription counting;
    fixture_.On(name, [&] {
      counting = Backend::Client().OnAnswer.Subscribe(
          [&answers, call](const std::string& answered, bool) { answers += answered == call ? 1 : 0; });
    });
    return counting;
  }
  // Empty slots are skipped, so the size is the number of live rows. The pointers are borrowed
  // from the screen; fetch them again once the list may have changed.
  std::vector<const ReferralsListElement*> Rows(const std::string& name) {
    std::vector<const ReferralsListElement*> rows;
    for (const auto& row : Screen(name).referralsList) {
      if (row) rows.push_back(row.Get());
    }
    return rows;
  }
  backendsvc::Database& Database() {
    // Casting to a reference throws std::bad_cast if the harness runs on anything but the embedded
    // services.
    return dynamic_cast<sim::EmbeddedServices&>(fixture_.harness().Services()).Backend().database();
  }

  MatchFixture fixture_;
  std::string idA_, idB_;
};

TEST_F(ReferralsScreen, ARedeemedCodeLinksBothPlayers) {
  Referrals& b = Screen("B");
  fixture_.On("B", [&] { b.Open(); });
  EXPECT_TRUE(b.otherReferralPanel->activeSelf());
  EXPECT_EQ(b.myReferralsCode->text(), idB_);

  // A code nobody has is refused with its reason, and the entry comes back.
  int redeems = 0;
  auto counting = Count("B", "RedeemReferral", redeems);
  int inventories = 0;
  auto countingInventories = Count("B", "GetInventory", inventories);
  fixture_.On("B", [&] {
    b.inputReferralCode->SetText("0000000000000000");
    b.redeemReferralButton->Press();
  });
  ASSERT_TRUE(fixture_.RunUntil([&] { return !b.IsRedeeming(); }, kReferralsTimeout));
  EXPECT_EQ(b.errorReferralCode->text(), T("B", "ReferralCodeInvalid"));
  EXPECT_TRUE(b.otherReferralPanel->activeSelf());
  EXPECT_FALSE(b.myReferralLoading->activeSelf());

  fixture_.On("B", [&] {
    b.inputReferralCode->SetText(idA_);
    b.redeemReferralButton->Press();
    // The button hides at once; a script's second call while the first is on its way sends nothing.
    b.RedeemReferralCode();
  });
  EXPECT_TRUE(b.myReferralLoading->activeSelf());
  EXPECT_FALSE(b.otherReferralPanel->activeSelf());
  ASSERT_TRUE(
      fixture_.RunUntil([&] { return b.myReferralName->text() == fixture_.DisplayName("A"); }, kReferralsTimeout));
  // One refused and one accepted redeem make two; the extra RedeemReferralCode call adds none.
  EXPECT_EQ(redeems, 2);
  EXPECT_TRUE(b.referredByPanel->activeSelf());
  EXPECT_FALSE(b.myReferralLoading->activeSelf());

  // The referrer sees the count and the referred player in the list.
  Referrals& a = Screen("A");
  fixture_.On("A", [&] { a.Open(); });
  ASSERT_TRUE(fixture_.RunUntil([&] { return Rows("A").size() == 1; }, kReferralsTimeout));
  EXPECT_EQ(a.myReferralsCount->text(), "1");
  EXPECT_EQ(a.GetReferralsCount(), 1);
  EXPECT_FALSE(a.referralsListEmpty->activeSelf());
  EXPECT_EQ(Rows("A")[0]->name->text(), fixture_.DisplayName("B"));
  EXPECT_EQ(Rows("A")[0]->number->text(), "#1");
  EXPECT_EQ(Rows("A")[0]->id, idB_);
  EXPECT_FALSE(Rows("A")[0]->date->text().empty());
  EXPECT_TRUE(a.otherReferralPanel->activeSelf()) << "A was referred by nobody";

  // The badge in B's inventory names A when the screen is opened again.
  ASSERT_TRUE(fixture_.RunUntil([&] { return inventories > 0; }, kReferralsTimeout));
  fixture_.On("B", [&] {
    // The name already reads as A's from the redeem. Blanking it makes the wait below prove that
    // LoadReferral filled it again.
    b.myReferralName->SetText("");
    b.LoadReferral();
  });
  EXPECT_TRUE(b.referredByPanel->activeSelf());
  EXPECT_FALSE(b.otherReferralPanel->activeSelf());
  EXPECT_EQ(b.referralCode, idA_);
  ASSERT_TRUE(
      fixture_.RunUntil([&] { return b.myReferralName->text() == fixture_.DisplayName("A"); }, kReferralsTimeout));
  EXPECT_TRUE(b.referralsListEmpty->activeSelf());

  std::string shared;
  engine::Subscription sharing;
  fixture_.On("B", [&] {
    sharing = ShareSheet::OnShare().Subscribe([&](const std::string& text) { shared = text; });
    b.ShareReferralCode();
  });
  // B shares its own code, not the one it redeemed.
  EXPECT_NE(shared.find(idB_), std::string::npos) << shared;
  EXPECT_NE(shared.find("https://play.google.com/"), std::string::npos) << shared;
}

TEST_F(ReferralsScreen, TwentyThreeReferredPlayersComeInPagesOfTen) {
  std::vector<std::string> ids;
  Database().RunTransaction(backendsvc::TxMode::ReadWrite, [&](backendsvc::SqlTransaction& tx) {
    // Ids and names end in the list position, 1 to 23, so the final loop can check the order as
    // well as the count.
    for (int i = 1; i <= 23; ++i) {
      const std::string id = "referred" + std::to_string(i), name = "Referred" + std::to_string(i);
      // $1 fills the id, the username and two key columns, which keeps them distinct per player.
      // The created column is 0, and the last date check relies on that.
      tx.Execute(
          "INSERT INTO players (id, username, username_key, email, email_key, display_name, display_name_key, "
          "password_hash, created, last_login) VALUES ($1, $1, $1, $2, $2, $3, $1, 'x', 0, 0)",
          {id, id + "@example.com", name});
      ids.push_back(id);
    }
    // The referrer's list is a JSON array of ids in a read-only value, written in the same
    // transaction as the players it names.
    backendsvc::SetReadOnlyValue(tx, idA_, "Referrals", nlohmann::json(ids).dump());
  });
  Referrals& a = Screen("A");
  engine::Button& loadMore = *a.referralsListLoadMore;
  fixture_.On("A", [&] { a.Open(); });
  for (const std::size_t shown : {10u, 20u, 23u}) {
    ASSERT_TRUE(fixture_.RunUntil([&] { return Rows("A").size() == shown; }, kReferralsTimeout)) << shown;
    EXPECT_EQ(a.myReferralsCount->text(), "23");
    // referralsIds holds the ids still to be shown: 13 after the first page, 3 after the second, 0
    // after the last.
    EXPECT_EQ(a.referralsIds.size(), 23 - shown);
    if (shown == 23) break;
    // Both sides of the delay are checked: 0.3 s short of it the button is hidden, and 0.5 s
    // later, 0.2 s past it, it is shown.
    fixture_.RunFor(Referrals::kLoadMoreDelaySeconds - 0.3);
    EXPECT_FALSE(loadMore.gameObject().activeSelf()) << "before 4 s";
    fixture_.RunFor(0.5);
    ASSERT_TRUE(loadMore.gameObject().activeSelf()) << "after 4 s";
    // The button has to be the list root's last child again after each page of rows.
    EXPECT_EQ(loadMore.gameObject().GetSiblingIndex(), a.referralsListRoot->childCount() - 1);
    fixture_.On("A", [&] { loadMore.Press(); });
    EXPECT_FALSE(loadMore.gameObject().activeSelf());
  }
  // Runs a second past the delay, by when the button would have appeared if ids were left.
  fixture_.RunFor(Referrals::kLoadMoreDelaySeconds + 1.0);
  EXPECT_FALSE(loadMore.gameObject().activeSelf()) << "none left";
  const auto rows = Rows("A");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]->number->text(), "#" + std::to_string(i + 1));
    EXPECT_EQ(rows[i]->name->text(), "Referred" + std::to_string(i + 1));
  }
  EXPECT_EQ(rows[0]->date->text(), "Thursday, January 1, 1970");
}

}  // namespace
}  // namespace tavro::game::testing
