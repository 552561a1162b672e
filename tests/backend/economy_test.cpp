// Store, purchases, containers and the ledger over HTTP against a real tavro-backend.
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "backend_test_support.h"

namespace tavro::backendtest {
namespace {

// Tests here spend and grant currency through a running server and check that a request takes full
// effect or none. A test registers its own players, funds them directly in the store with Grant,
// acts over HTTP or through the admin command, and then reads balances from the store and items
// from the inventory endpoint. Tests that move currency finish by comparing the ledger with the
// balances. The two concurrent tests give each thread its own client and hold all threads at a
// latch, so that the purchases reach the server close together.
class EconomyHttp : public BackendHttpTest {
 protected:
  ApiResult Buy(const Player& player, const std::string& itemId, std::int64_t price, const std::string& currency,
                std::optional<std::string> requestId = {}) {
    json body = {{"storeId", "Main Shop"}, {"itemId", itemId}, {"price", price}, {"currency", currency}};
    // Without an id the key is left out entirely, not sent as null or empty text.
    if (requestId) body["requestId"] = *requestId;
    return api().Post("/v1/purchases", body, player.ticket);
  }
  json Inventory(const Player& player) { return api().Get("/v1/players/me/inventory", player.ticket).body; }
  // Gives the first match in the order the server lists items, or an empty string when the player
  // owns none. Tests use the empty result to see that a case was consumed.
  std::string InstanceOf(const Player& player, const std::string& itemId) {
    // The answer stays in a local because the loop holds a reference into it; before C++23,
    // looping straight over Inventory(player)["inventory"] would refer into a destroyed temporary.
    const json inventory = Inventory(player);
    for (const auto& item : inventory["inventory"]) {
      if (item["itemId"] == itemId) return item["itemInstanceId"];
    }
    return "";
  }
};

INSTANTIATE_TEST_SUITE_P(Engines, EconomyHttp, ::testing::ValuesIn(AllEngines()));

TEST_P(EconomyHttp, StoreListsPricesInBothCurrencies) {
  Player p = RegisterPlayer(api(), "shopper");
  ApiResult store = api().Get("/v1/stores/Main%20Shop", p.ticket);
  ASSERT_EQ(store.status, 200) << store.body.dump();
  ASSERT_FALSE(store.body["store"].empty());
  EXPECT_EQ(store.body["store"][0],
            json({{"itemId", "skin_ind"}, {"virtualCurrencyPrices", {{"GC", 10}, {"SC", 100}}}}));
  EXPECT_EQ(api().Get("/v1/stores/Back%20Shop", p.ticket).code(), 1071);
}

TEST_P(EconomyHttp, PurchaseChecks) {
  Player p = RegisterPlayer(api(), "buyer_1");
  Grant(*store_, p.playerId, "GC", 15);
  struct Case {
    const char* label;
    std::string storeId, itemId;
    std::int64_t price;
    std::string currency;
    int code;
  };
  // Rows share one player and run in order. The refusals before the affordable row must leave the
  // 15 GC alone; that row takes 10, and the same purchase again fails because only 5 are left.
  const std::vector<Case> cases = {
      {"unknown item", "Main Shop", "no_such_item", 10, "GC", 1071},
      {"unknown store", "Back Shop", "skin_ind", 10, "GC", 1071},
      {"price lower than the store's", "Main Shop", "skin_ind", 9, "GC", 1080},
      {"negative price", "Main Shop", "skin_ind", -10, "GC", 1080},
      {"currency the item is not sold for", "Main Shop", "hat_ind", 10, "SC", 1080},
      {"balance cannot pay", "Main Shop", "skin_ind", 100, "SC", 1059},
      {"affordable", "Main Shop", "skin_ind", 10, "GC", 0},
      {"balance spent", "Main Shop", "skin_ind", 10, "GC", 1059},
  };
  for (const auto& c : cases) {
    ApiResult result = api().Post(
        "/v1/purchases", {{"storeId", c.storeId}, {"itemId", c.itemId}, {"price", c.price}, {"currency", c.currency}},
        p.ticket);
    if (c.code == 0) {
      ASSERT_EQ(result.status, 200) << c.label << ": " << result.body.dump();
      ASSERT_EQ(result.body["items"].size(), 1u);
      EXPECT_EQ(result.body["items"][0]["itemId"], c.itemId);
    } else {
      EXPECT_EQ(result.code(), c.code) << c.label << ": " << result.body.dump();
    }
    if (c.code == 1059) {
      EXPECT_EQ(result.body["message"], "Insufficient funds");
    }
  }
  json inventory = Inventory(p);
  EXPECT_EQ(inventory["virtualCurrency"]["GC"], 5);
  EXPECT_EQ(inventory["inventory"].size(), 1u);
  ExpectLedgerMatchesBalances(*store_);
}

TEST_P(EconomyHttp, RetriedRequestIdAppliesOnce) {
  Player p = RegisterPlayer(api(), "retrier");
  Player q = RegisterPlayer(api(), "other_buyer");
  // 30 GC would pay for three purchases, so a retry charged again would show as a balance of 10
  // instead of 20, not as a refusal for lack of funds.
  Grant(*store_, p.playerId, "GC", 30);
  Grant(*store_, q.playerId, "GC", 30);
  ApiResult first = Buy(p, "skin_ind", 10, "GC", "req-1");
  ApiResult retry = Buy(p, "skin_ind", 10, "GC", "req-1");
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(retry.status, 200);
  EXPECT_EQ(retry.body, first.body) << "a retry gets the first answer";
  EXPECT_EQ(Buy(p, "hat_ind", 10, "GC", "req-1").code(), 1000) << "the same id with another request is refused";
  EXPECT_EQ(Balance(*store_, p.playerId, "GC"), 20);
  EXPECT_EQ(Inventory(p)["inventory"].size(), 1u);
  EXPECT_EQ(Buy(q, "skin_ind", 10, "GC", "req-1").status, 200) << "request ids are per player";
  EXPECT_EQ(Balance(*store_, q.playerId, "GC"), 20);
  ExpectLedgerMatchesBalances(*store_);
}

TEST_P(EconomyHttp, SimultaneousRetriesOfOneRequestIdApplyOnce) {
  Player p = RegisterPlayer(api(), "double_tap");
  Grant(*store_, p.playerId, "GC", 100);
  constexpr int kRetries = 16;
  // One preallocated slot per thread lets the threads write without a lock; the results are read
  // only after the joins.
  std::vector<ApiResult> results(kRetries);
  std::latch ready(kRetries);
  std::vector<std::thread> retries;
  for (int i = 0; i < kRetries; ++i) {
    retries.emplace_back([&, i] {
      HttpApiClient client(server_->port());
      client.Get("/healthz");
      // The latch opens when its count of 16 is used up, so the count must equal the number of
      // threads; with fewer arrivals they would wait forever.
      ready.arrive_and_wait();
      results[i] = client.Post(
          "/v1/purchases",
          {{"storeId", "Main Shop"}, {"itemId", "skin_ind"}, {"price", 10}, {"currency", "GC"}, {"requestId", "tap-1"}},
          p.ticket);
    });
  }
  for (auto& retry : retries) retry.join();
  for (const auto& result : results) {
    ASSERT_EQ(result.status, 200) << result.body.dump();
    // Every retry must get the same body, so none may report a conflict or an item instance of its
    // own.
    EXPECT_EQ(result.body, results.front().body);
  }
  EXPECT_EQ(Balance(*store_, p.playerId, "GC"), 90);
  EXPECT_EQ(Inventory(p)["inventory"].size(), 1u);
  ExpectLedgerMatchesBalances(*store_);
}

TEST_P(EconomyHttp, PurchaseWithAnEndedSessionChangesNothing) {
  Player banned = RegisterPlayer(api(), "banned_b");
  Player deleted = RegisterPlayer(api(), "deleted_b");
  Player signedOut = RegisterPlayer(api(), "signed_out");
  // Funds are added while the sessions still work, so that a refusal below cannot come from an
  // empty balance, and 50 left afterwards shows that nothing was charged.
  for (const Player* player : {&banned, &deleted, &signedOut}) Grant(*store_, player->playerId, "GC", 50);
  ASSERT_EQ(RunAdmin({"ban", "--db", db_->url(), "--player", banned.playerId}).first, 0);
  ASSERT_EQ(RunAdmin({"delete", "--db", db_->url(), "--player", deleted.playerId}).first, 0);
  ASSERT_EQ(api().Delete("/v1/sessions/device", {{"deviceToken", signedOut.deviceToken}}, signedOut.ticket).status,
            200);
  // A ban has its own code, 1002; a deleted account and a signed-out device both answer 1074.
  const std::vector<std::pair<const Player*, int>> cases = {{&banned, 1002}, {&deleted, 1074}, {&signedOut, 1074}};
  for (const auto& [player, code] : cases) {
    EXPECT_EQ(Buy(*player, "skin_ind", 10, "GC").code(), code) << player->playerId;
    EXPECT_EQ(Buy(*player, "skin_ind", 10, "GC", "ended-1").code(), code) << player->playerId;
    EXPECT_EQ(Balance(*store_, player->playerId, "GC"), 50) << player->playerId;
  }
  ExpectLedgerMatchesBalances(*store_);
}

TEST_P(EconomyHttp, BundleGrantsItsContents) {
  Player p = RegisterPlayer(api(), "bundler");
  Grant(*store_, p.playerId, "GC", 30);
  ApiResult bought = Buy(p, "bundle_one", 30, "GC");
  ASSERT_EQ(bought.status, 200) << bought.body.dump();
  std::vector<std::string> ids;
  for (const auto& item : bought.body["items"]) ids.push_back(item["itemId"]);
  // The bundle itself comes first, then its contents, and the order is compared. The 100 SC it
  // also pays out appear in the balance, not in the item list.
  EXPECT_EQ(ids, (std::vector<std::string>{"bundle_one", "skin_ind"}));
  EXPECT_EQ(Balance(*store_, p.playerId, "SC"), 100);
  EXPECT_EQ(Balance(*store_, p.playerId, "GC"), 0);
  ExpectLedgerMatchesBalances(*store_);
}

TEST_P(EconomyHttp, UnlockConsumesExactlyTheCallersCase) {
  Player owner = RegisterPlayer(api(), "case_owner");
  Player thief = RegisterPlayer(api(), "case_thief");
  // 25 GC covers the whole first part: 10 for case_one, 10 for skin_ind and later 5 for case_paid,
  // which leaves 0 when its unlock is first tried.
  Grant(*store_, owner.playerId, "GC", 25);
  ASSERT_EQ(Buy(owner, "case_one", 10, "GC").status, 200);
  ASSERT_EQ(Buy(owner, "skin_ind", 10, "GC").status, 200);
  const std::string caseId = InstanceOf(owner, "case_one");
  const std::string skinId = InstanceOf(owner, "skin_ind");

  // Another player's case, an item that is no container and a case already opened all answer 1071.
  EXPECT_EQ(api().Post("/v1/containers/" + caseId + "/unlock", json::object(), thief.ticket).code(), 1071);
  EXPECT_EQ(InstanceOf(owner, "case_one"), caseId) << "someone else's unlock leaves the case alone";
  EXPECT_EQ(api().Post("/v1/containers/" + skinId + "/unlock", json::object(), owner.ticket).code(), 1071);
  EXPECT_EQ(InstanceOf(owner, "skin_ind"), skinId) << "an item that is not a container is kept";

  ApiResult opened = api().Post("/v1/containers/" + caseId + "/unlock", json::object(), owner.ticket);
  ASSERT_EQ(opened.status, 200) << opened.body.dump();
  ASSERT_EQ(opened.body["grantedItems"].size(), 1u);
  EXPECT_EQ(opened.body["grantedItems"][0]["itemId"], "skin_spec");
  EXPECT_EQ(InstanceOf(owner, "case_one"), "");
  EXPECT_EQ(api().Post("/v1/containers/" + caseId + "/unlock", json::object(), owner.ticket).code(), 1071);

  // A case with an unlock price: refused while the balance cannot pay, and kept.
  ASSERT_EQ(Buy(owner, "case_paid", 5, "GC").status, 200);
  const std::string paidId = InstanceOf(owner, "case_paid");
  ApiResult poor = api().Post("/v1/containers/" + paidId + "/unlock", json::object(), owner.ticket);
  EXPECT_EQ(poor.code(), 1059);
  EXPECT_EQ(InstanceOf(owner, "case_paid"), paidId);
  // The unlock costs 20: the balance goes from 0 to 20 here and back to 0 once the case opens.
  Grant(*store_, owner.playerId, "GC", 20);
  ApiResult paid = api().Post("/v1/containers/" + paidId + "/unlock", json::object(), owner.ticket);
  ASSERT_EQ(paid.status, 200);
  EXPECT_EQ(paid.body["grantedItems"][0]["itemId"], "skin_cov");
  EXPECT_EQ(Balance(*store_, owner.playerId, "GC"), 0);
  ExpectLedgerMatchesBalances(*store_);
}

TEST_P(EconomyHttp, CaseOddsFollowTheDropWeights) {
  Player p = RegisterPlayer(api(), "odds_reader");
  ApiResult odds = api().Get("/v1/containers/case_odds/odds", p.ticket);
  ASSERT_EQ(odds.status, 200) << odds.body.dump();
  // Chances are fractions of 1. Both 0.75 and 0.25 have exact binary forms, so comparing for
  // equality needs no tolerance; the order of the drops counts as well.
  EXPECT_EQ(odds.body, json::parse(R"({"odds": [{"itemId": "skin_ind", "chance": 0.75},
                                                 {"itemId": "skin_spec", "chance": 0.25}]})"));
  ApiResult single = api().Get("/v1/containers/case_one/odds", p.ticket);
  ASSERT_EQ(single.status, 200) << single.body.dump();
  EXPECT_EQ(single.body["odds"], json::parse(R"([{"itemId": "skin_spec", "chance": 1.0}])"));

  EXPECT_EQ(api().Get("/v1/containers/skin_ind/odds", p.ticket).code(), 1071) << "not a container";
  EXPECT_EQ(api().Get("/v1/containers/no_such_item/odds", p.ticket).code(), 1071);
  EXPECT_EQ(api().Get("/v1/containers/case_odds/odds", "").status, 401) << "a session is needed";
}

TEST_P(EconomyHttp, SixtyFourSimultaneousPurchasesNeverOverspend) {
  Player p = RegisterPlayer(api(), "stampede");
  // 100 GC pays for exactly 10 of the 64 purchases at 10 each, so 54 must be refused.
  Grant(*store_, p.playerId, "GC", 100);
  constexpr int kBuyers = 64;
  std::vector<int> statuses(kBuyers);
  std::vector<int> codes(kBuyers);
  std::vector<std::string> odd(kBuyers);
  std::latch ready(kBuyers);
  std::vector<std::thread> buyers;
  for (int i = 0; i < kBuyers; ++i) {
    buyers.emplace_back([&, i] {
      HttpApiClient client(server_->port());
      client.Get("/healthz");  // connect before the start line
      ready.arrive_and_wait();
      // No request id is sent, so these count as 64 separate purchases and not as retries of one.
      ApiResult result =
          client.Post("/v1/purchases",
                      {{"storeId", "Main Shop"}, {"itemId", "skin_ind"}, {"price", 10}, {"currency", "GC"}}, p.ticket);
      statuses[i] = result.status;
      codes[i] = result.code();
      if (result.status != 200 && result.code() != 1059) odd[i] = result.body.dump();
    });
  }
  for (auto& buyer : buyers) buyer.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 10);
  // The two counts add up to 64, so no request may end in another way, such as a timeout or a
  // conflict error. Bodies of such answers are printed on failure.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 1059), kBuyers - 10) << ::testing::PrintToString(odd);
  EXPECT_EQ(Balance(*store_, p.playerId, "GC"), 0);
  EXPECT_EQ(Inventory(p)["inventory"].size(), 10u);
  ExpectLedgerMatchesBalances(*store_);
}

TEST_P(EconomyHttp, AdminGrantTakeAndLedger) {
  Player p = RegisterPlayer(api(), "audited");
  auto admin = [&](std::vector<std::string> args) {
    // Puts the shared options right after the subcommand, so that ledger is followed by --db, the
    // url, --player and the id. The list must therefore hold at least one element.
    args.insert(args.begin() + 1, {"--db", db_->url(), "--player", p.playerId});
    return RunAdmin(args);
  };
  auto added = admin({"grant", "--currency", "GC", "--amount", "40", "--reason", "support ticket 7"});
  EXPECT_EQ(added.first, 0);
  EXPECT_NE(added.second.find("balance of " + p.playerId + ": 40"), std::string::npos) << added.second;
  auto taken = admin({"grant", "--currency", "GC", "--amount", "-15", "--reason", "refund reversal"});
  EXPECT_EQ(taken.first, 0);
  EXPECT_NE(taken.second.find("balance of " + p.playerId + ": 25"), std::string::npos) << taken.second;
  auto nothing = admin({"grant", "--currency", "GC", "--amount", "0", "--reason", "no-op"});
  EXPECT_EQ(nothing.first, 2) << "a grant of 0 is refused";
  EXPECT_NE(nothing.second.find("--amount 0"), std::string::npos) << nothing.second;
  EXPECT_EQ(nothing.second.find("balance of"), std::string::npos) << nothing.second;
  auto overdraw = admin({"grant", "--currency", "GC", "--amount", "-100", "--reason", "too much"});
  EXPECT_NE(overdraw.first, 0) << "a take below zero is refused";
  EXPECT_NE(overdraw.second.find("Insufficient funds"), std::string::npos) << overdraw.second;
  EXPECT_NE(admin({"grant", "--currency", "ZZ", "--amount", "1", "--reason", "x"}).first, 0);
  // 40 - 15 = 25; the refused grant of 0, the take of 100 and the grant in ZZ leave it there.
  EXPECT_EQ(Balance(*store_, p.playerId, "GC"), 25);
  auto [status, ledger] = admin({"ledger"});
  EXPECT_EQ(status, 0);
  // Ledger lines are tab-separated: currency, signed change, balance after the change, then the
  // reason with admin: in front. The first grant reads +40 with 40, the take -15 with 25.
  EXPECT_NE(ledger.find("GC\t+40\t40\tadmin: support ticket 7"), std::string::npos) << ledger;
  EXPECT_NE(ledger.find("GC\t-15\t25\tadmin: refund reversal"), std::string::npos) << ledger;
  ExpectLedgerMatchesBalances(*store_);
}

}  // namespace
}  // namespace tavro::backendtest
