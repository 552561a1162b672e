// One table of purchases, run on every engine. Each engine has its own form of
// the plain purchase (and bundles and refusals by the store take the general
// path), so the table pins what must not differ: the answers, the balances,
// the ledger rows and the granted items.
#include <algorithm>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend_test_support.h"
#include "services/backend/admin.h"

namespace tavro::backendtest {
namespace {

constexpr std::int64_t kStartMillis = 1'767'225'600'000;  // 2026-01-01T00:00:00Z
// In seconds, as the ledger's created times and the end of a ban are given, while the clock counts
// milliseconds.
constexpr std::int64_t kNow = kStartMillis / 1000;

enum class Buyer { Shopper, Other, SignedOut, Banned, Deleted };

// Cases run in table order on shared accounts, so an expected answer can depend on the cases
// before it.
struct PurchaseCase {
  const char* label;
  Buyer buyer;
  std::string itemId;
  std::int64_t price;
  std::string currency;
  std::optional<std::string> requestId;
  int status;
  json body;                      // every itemInstanceId as "*"
  const char* repeats = nullptr;  // an earlier case whose answer this one must repeat exactly, ids included
};

// The expected body of a successful purchase, with the items in the order given. The purchase date
// can be a constant because the clock is never advanced in this test.
json Items(const std::vector<std::string>& itemIds) {
  json items = json::array();
  for (const auto& itemId : itemIds) {
    items.push_back(
        {{"itemId", itemId}, {"itemInstanceId", "*"}, {"annotation", ""}, {"purchaseDate", "2026-01-01T00:00:00Z"}});
  }
  return {{"items", items}};
}

json Refused(int code, const char* error, const std::string& message) {
  return {{"code", code}, {"error", error}, {"message", message}};
}

// Works on its own copy, so the caller keeps the real ids for comparing a repeated answer. A body
// without items, such as a refusal, comes back unchanged.
json WithoutInstanceIds(json body) {
  if (body.contains("items")) {
    for (auto& item : body["items"]) item["itemInstanceId"] = "*";
  }
  return body;
}

// Generated request tags ("purchase:" or "admin:" and a random id) as "purchase:*"
// and "admin:*"; tags that carry the client's requestId stay as they are.
std::string WithoutRandomId(const std::string& request) {
  // Needs exactly 16 upper-case hex digits after the prefix: "purchase:0123456789ABCDEF" becomes
  // "purchase:*", while "purchase:r-1" does not match and is kept.
  static const std::regex generated("^(purchase|admin):[0-9A-F]{16}$");
  std::smatch match;
  return std::regex_match(request, match, generated) ? match[1].str() + ":*" : request;
}

// Registration opens every currency's balance at 0.
json Balances(std::int64_t gc, std::int64_t sc = 0) { return {{"DL", 0}, {"GC", gc}, {"SC", sc}, {"XP", 0}}; }

// Taking a vector keeps the result an array of rows even when there is only one.
json Ledger(const std::vector<json>& rows) { return json(rows); }
// The field order must match the rows built in Books. Purchases are booked at the unmoving clock,
// hence the default time; the opening grants are expected with a created time of 0.
json LedgerRow(const std::string& currency, std::int64_t delta, std::int64_t balanceAfter, const std::string& reason,
               const std::string& request, std::int64_t created = kNow) {
  return {currency, delta, balanceAfter, reason, request, created};
}

// SetUp brings one account per Buyer into its state before the table runs. Buy then sends
// purchases with the ticket from registration, whatever has happened to the account since, and
// Books reads back what the database holds for it.
class PurchaseTable : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The base class can skip only its own SetUp, so the check is repeated before the database is
    // created.
    if (IsSkipped()) return;
    db_ = std::make_unique<TestDatabase>(GetParam());
    service_ = StartInProcess(*db_, FastSettings(), clock_);
    api_ = std::make_unique<InProcessApiClient>(*service_);
    // Opening GC balances. The shopper's 60 is exactly what the paid GC cases cost, 10 + 10 + 30 +
    // 10. The accounts with 50 could afford every purchase they try, so their refusals come from
    // the account's state and not from its funds.
    const std::map<Buyer, std::pair<const char*, std::int64_t>> accounts = {{Buyer::Shopper, {"shopper", 60}},
                                                                            {Buyer::Other, {"other_one", 10}},
                                                                            {Buyer::SignedOut, {"signed_out", 50}},
                                                                            {Buyer::Banned, {"banned_one", 50}},
                                                                            {Buyer::Deleted, {"deleted_one", 50}}};
    for (const auto& [buyer, account] : accounts) {
      players_[buyer] = RegisterPlayer(*api_, account.first);
      Grant(db(), players_[buyer].playerId, "GC", account.second);
    }
    // Purchases made while their sessions were still good, retried in the table.
    ASSERT_EQ(Buy(Buyer::SignedOut, "skin_ind", 10, "GC", "s-1").status, 200);
    ASSERT_EQ(Buy(Buyer::Banned, "skin_ind", 10, "GC", "ban-1").status, 200);
    const Player& signedOut = players_[Buyer::SignedOut];
    // Ends the session only after the purchase above. The ticket stays in players_, so the table
    // later presents one that used to be good.
    ASSERT_EQ(api_->Delete("/v1/sessions/device", {{"deviceToken", signedOut.deviceToken}}, signedOut.ticket).status,
              200);
    // The ban ends an hour after the unmoving clock, so it holds for the whole table.
    backendsvc::AdminBan(db(), players_[Buyer::Banned].playerId, kNow + 3600);
    // Deleted after its grant, so there is a balance and a ledger row to look for at the end.
    backendsvc::AdminDelete(db(), players_[Buyer::Deleted].playerId);
  }

  backendsvc::Database& db() { return service_->database(); }

  ApiResult Buy(Buyer buyer, const std::string& itemId, std::int64_t price, const std::string& currency,
                const std::optional<std::string>& requestId) {
    json body = {{"storeId", "Main Shop"}, {"itemId", itemId}, {"price", price}, {"currency", currency}};
    // Without a requestId the field is left out altogether, not sent as null.
    if (requestId) body["requestId"] = *requestId;
    return api_->Post("/v1/purchases", body, players_.at(buyer).ticket);
  }

  // Balances, ledger rows in order and granted items, as the database holds them.
  json Books(Buyer buyer) {
    const std::string& playerId = players_.at(buyer).playerId;
    // The containers are created up front so that an account without items gives an empty array,
    // which would not equal null.
    json books = {{"balances", json::object()}, {"ledger", json::array()}, {"inventory", json::array()}};
    backendsvc::ReadTx(db(), [&](backendsvc::SqlTransaction& tx) {
      for (const auto& row : tx.Query("SELECT currency, amount FROM balances WHERE player_id = $1", {playerId})) {
        books["balances"][row.Text(0)] = row.Int(1);
      }
      for (const auto& row : tx.Query("SELECT item_id, request FROM inventory WHERE player_id = $1", {playerId})) {
        books["inventory"].push_back({row.Text(0), WithoutRandomId(row.Text(1))});
      }
    });
    // The query asks for no order, so the items are sorted here, and only after random ids were
    // masked, or those would decide the order. Entries compare by item and then by tag, with
    // "purchase:*" before "purchase:b-1". Ledger rows are not sorted, because their order is part
    // of what is compared.
    std::sort(books["inventory"].begin(), books["inventory"].end());
    for (const auto& entry : backendsvc::AdminLedger(db(), playerId)) {
      books["ledger"].push_back(LedgerRow(entry.currency, entry.delta, entry.balanceAfter, entry.reason,
                                          WithoutRandomId(entry.request), entry.created));
    }
    return books;
  }

  std::shared_ptr<backendsvc::ManualClock> clock_ = std::make_shared<backendsvc::ManualClock>(kStartMillis);
  // Declared before the service and the client so that it is destroyed after both.
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<backendsvc::BackendService> service_;
  std::unique_ptr<InProcessApiClient> api_;
  std::map<Buyer, Player> players_;
};

INSTANTIATE_TEST_SUITE_P(Engines, PurchaseTable, ::testing::ValuesIn(AllEngines()));

// Beyond single purchases, the table pins which check wins: a banned buyer asking for an unknown
// item hears of the ban, and a signed-out or banned buyer retrying a requestId that once succeeded
// is refused instead of getting the old answer.
TEST_P(PurchaseTable, EveryEngineAnswersAndBooksTheSame) {
  const json insufficient = Refused(1059, "InsufficientFunds", "Insufficient funds");
  const json revoked = Refused(1074, "NotAuthenticated", "session ticket was revoked");
  const json banned = Refused(1002, "AccountBanned", "this account is banned");
  // The shopper's GC runs 60, 50, 40, 10, 0; retries and refusals leave it alone. SC starts at 0,
  // so the early purchase for 100 SC is refused, then the bundle brings 100 SC and the purchase
  // with "r-2" spends them. A paid shopper case added or moved changes the answers after it and
  // the books checked below.
  const std::vector<PurchaseCase> cases = {
      {"plain item", Buyer::Shopper, "skin_ind", 10, "GC", {}, 200, Items({"skin_ind"})},
      {"unknown item",
       Buyer::Shopper,
       "no_such_item",
       10,
       "GC",
       {},
       404,
       Refused(1071, "ItemNotFound", R"(store "Main Shop" has no item "no_such_item")")},
      {"price below the store's",
       Buyer::Shopper,
       "skin_ind",
       9,
       "GC",
       {},
       400,
       Refused(1080, "PriceMismatch", R"(item "skin_ind" costs 10 GC, not 9)")},
      {"balance cannot pay", Buyer::Shopper, "skin_ind", 100, "SC", {}, 400, insufficient},
      {"new requestId", Buyer::Shopper, "hat_ind", 10, "GC", "r-1", 200, Items({"hat_ind"})},
      {"retried requestId", Buyer::Shopper, "hat_ind", 10, "GC", "r-1", 200, Items({"hat_ind"}), "new requestId"},
      {"requestId reused for another item", Buyer::Shopper, "skin_ind", 10, "GC", "r-1", 400,
       Refused(1000, "InvalidParams", R"(requestId "r-1" was already used for a different purchase)")},
      {"requestIds are per player", Buyer::Other, "hat_ind", 10, "GC", "r-1", 200, Items({"hat_ind"})},
      {"bundle", Buyer::Shopper, "bundle_one", 30, "GC", "b-1", 200, Items({"bundle_one", "skin_ind"})},
      {"retried bundle", Buyer::Shopper, "bundle_one", 30, "GC", "b-1", 200, Items({"bundle_one", "skin_ind"}),
       "bundle"},
      {"the last of the balance", Buyer::Shopper, "skin_ind", 10, "GC", {}, 200, Items({"skin_ind"})},
      {"balance spent", Buyer::Shopper, "skin_ind", 10, "GC", {}, 400, insufficient},
      {"balance spent, with a requestId", Buyer::Shopper, "skin_ind", 10, "GC", "r-2", 400, insufficient},
      {"a refused requestId was not kept", Buyer::Shopper, "skin_ind", 100, "SC", "r-2", 200, Items({"skin_ind"})},
      {"signed out", Buyer::SignedOut, "skin_ind", 10, "GC", {}, 401, revoked},
      {"signed out, retrying an earlier requestId", Buyer::SignedOut, "skin_ind", 10, "GC", "s-1", 401, revoked},
      {"banned", Buyer::Banned, "skin_ind", 10, "GC", {}, 403, banned},
      {"banned, retrying an earlier requestId", Buyer::Banned, "skin_ind", 10, "GC", "ban-1", 403, banned},
      {"banned, unknown item", Buyer::Banned, "no_such_item", 10, "GC", {}, 403, banned},
      {"deleted",
       Buyer::Deleted,
       "skin_ind",
       10,
       "GC",
       {},
       401,
       Refused(1074, "NotAuthenticated", "the ticket's account no longer exists")},
  };
  std::map<std::string, json> answers;
  for (const auto& c : cases) {
    const ApiResult result = Buy(c.buyer, c.itemId, c.price, c.currency, c.requestId);
    EXPECT_EQ(result.status, c.status) << c.label;
    EXPECT_EQ(WithoutInstanceIds(result.body), c.body) << c.label;
    // Compares the bodies with their real instance ids, so a retry that granted a second item
    // would fail here even though the masked bodies match.
    if (c.repeats) {
      EXPECT_EQ(result.body, answers.at(c.repeats)) << c.label;
    }
    // Kept unmasked under its label. Labels must therefore be unique, and `repeats` must name an
    // earlier case exactly, or at() throws.
    answers[c.label] = result.body;
  }

  const char* grant = "admin: test grant";
  // Neither the two retries nor the refusals leave a row or an item. The bundle is paid once, and
  // its payment, its 100 SC and both its items carry the same tag, "purchase:b-1". "purchase:r-2"
  // stands only for the SC purchase, as the refused try before it booked nothing.
  EXPECT_EQ(Books(Buyer::Shopper),
            json({{"balances", Balances(0, 0)},
                  {"ledger", Ledger({LedgerRow("GC", 60, 60, grant, "admin:*", 0),
                                     LedgerRow("GC", -10, 50, "purchase Main Shop/skin_ind", "purchase:*"),
                                     LedgerRow("GC", -10, 40, "purchase Main Shop/hat_ind", "purchase:r-1"),
                                     LedgerRow("GC", -30, 10, "purchase Main Shop/bundle_one", "purchase:b-1"),
                                     LedgerRow("SC", 100, 100, "bundle bundle_one", "purchase:b-1"),
                                     LedgerRow("GC", -10, 0, "purchase Main Shop/skin_ind", "purchase:*"),
                                     LedgerRow("SC", -100, 0, "purchase Main Shop/skin_ind", "purchase:r-2")})},
                  {"inventory", json::array({{"bundle_one", "purchase:b-1"},
                                             {"hat_ind", "purchase:r-1"},
                                             {"skin_ind", "purchase:*"},
                                             {"skin_ind", "purchase:*"},
                                             {"skin_ind", "purchase:b-1"},
                                             {"skin_ind", "purchase:r-2"}})}}));
  // The shopper used "r-1" too, yet this buyer is charged and gets an item of their own.
  EXPECT_EQ(Books(Buyer::Other),
            json({{"balances", Balances(0)},
                  {"ledger", Ledger({LedgerRow("GC", 10, 10, grant, "admin:*", 0),
                                     LedgerRow("GC", -10, 0, "purchase Main Shop/hat_ind", "purchase:r-1")})},
                  {"inventory", json::array({{"hat_ind", "purchase:r-1"}})}}));
  // 50 - 10 = 40 is the one purchase made in SetUp; the refused retries neither charged nor
  // granted anything.
  for (const auto& [buyer, requestId] : {std::pair{Buyer::SignedOut, "s-1"}, std::pair{Buyer::Banned, "ban-1"}}) {
    const std::string request = std::string("purchase:") + requestId;
    EXPECT_EQ(Books(buyer),
              json({{"balances", Balances(40)},
                    {"ledger", Ledger({LedgerRow("GC", 50, 50, grant, "admin:*", 0),
                                       LedgerRow("GC", -10, 40, "purchase Main Shop/skin_ind", request)})},
                    {"inventory", json::array({{"skin_ind", request}})}}))
        << requestId;
  }
  // Deleting the account leaves its balance and ledger row in place, and the refused purchase adds
  // nothing to them.
  EXPECT_EQ(Books(Buyer::Deleted), json({{"balances", Balances(50)},
                                         {"ledger", Ledger({LedgerRow("GC", 50, 50, grant, "admin:*", 0)})},
                                         {"inventory", json::array()}}));
  ExpectLedgerMatchesBalances(db());
}

}  // namespace
}  // namespace tavro::backendtest
