// Unlocks and balance-changing cloud functions repeated with one requestId,
// over HTTP against a real tavro-backend.
#include <algorithm>
#include <functional>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "backend_test_support.h"

namespace tavro::backendtest {
namespace {

// Fixture for requests that carry a requestId. Its helpers set up what a request consumes and look
// up what it left behind, so tests can judge effects by inventory, balance and row counts and not
// just by the answer.
class RequestOnceHttp : public BackendHttpTest {
 protected:
  std::vector<std::string> Owned(const Player& p, const std::string& itemId) {
    std::vector<std::string> ids;
    const json inventory = api().Get("/v1/players/me/inventory", p.ticket).body;
    for (const auto& item : inventory["inventory"]) {
      if (item["itemId"] == itemId) ids.push_back(item["itemInstanceId"]);
    }
    return ids;
  }
  // Buys one more `itemId` for gold granted for it; its instance id.
  std::string BuyOne(const Player& p, const std::string& itemId, std::int64_t price = 10) {
    Grant(*store_, p.playerId, "GC", price);
    // The purchase answer is checked for its status alone, so the new instance is found by
    // comparing the inventory before and after. Instances of the same item bought earlier are in
    // `before` and are skipped.
    const auto before = Owned(p, itemId);
    EXPECT_EQ(api()
                  .Post("/v1/purchases",
                        {{"storeId", "Main Shop"}, {"itemId", itemId}, {"price", price}, {"currency", "GC"}}, p.ticket)
                  .status,
              200);
    for (const auto& id : Owned(p, itemId)) {
      if (std::find(before.begin(), before.end(), id) == before.end()) return id;
    }
    // Reached when no new instance appeared. The caller then goes on with an empty id, and its own
    // request shows the failure.
    return "";
  }
  ApiResult Unlock(const Player& p, const std::string& instanceId, const json& body) {
    return api().Post("/v1/containers/" + instanceId + "/unlock", body, p.ticket);
  }
  // Functions take the id in the query string, while Unlock and the purchase route take it as a
  // field of the body.
  ApiResult CallOnce(const Player& p, const std::string& name, const json& args, const std::string& requestId) {
    return api().Post("/v1/functions/" + name + "?requestId=" + requestId, args, p.ticket);
  }
  // Rows of `table` that name the player.
  std::int64_t RowsOf(const Player& p, const std::string& table) {
    // A table name cannot be a bound parameter, so it is joined into the text. The player id is
    // bound.
    return backendsvc::ReadTx(*store_, [&](backendsvc::SqlTransaction& tx) {
      return tx.Query("SELECT COUNT(*) FROM " + table + " WHERE player_id = $1", {p.playerId}).front().Int(0);
    });
  }
};

INSTANTIATE_TEST_SUITE_P(Engines, RequestOnceHttp, ::testing::ValuesIn(AllEngines()));

TEST_P(RequestOnceHttp, RepeatWithOneIdAnswersTheFirstAnswerAndAppliesOnce) {
  // Each request would be refused, or answered differently, if it ran twice.
  // `prepare` gives the player what the request needs and returns the request.
  using Send = std::function<ApiResult()>;
  // `prepare` runs once and the request it returns is sent twice, so purchases made during
  // preparation are not repeated. `appliedOnce` then looks at state that a second execution would
  // have changed.
  struct Case {
    const char* label;
    std::function<Send(const Player&, const Player&)> prepare;
    std::function<void(const Player&, const Player&)> appliedOnce;
  };
  const std::vector<Case> cases = {
      {"unlock",
       [&](const Player& p, const Player&) -> Send {
         const std::string caseId = BuyOne(p, "case_one");
         // The id is copied because it is a local of `prepare`, which has returned by the time the
         // request is sent. The player is captured by reference and lives in the loop that sends
         // it.
         return [&, caseId] { return Unlock(p, caseId, {{"requestId", "unlock-1"}}); };
       },
       [&](const Player& p, const Player&) {
         // The first unlock uses up the case, so running it again would have nothing to open, and
         // a second reward would make the count 2.
         EXPECT_TRUE(Owned(p, "case_one").empty());
         EXPECT_EQ(Owned(p, "skin_spec").size(), 1u);
       }},
      {"craft",
       [&](const Player& p, const Player&) -> Send {
         // Three separate purchases give three different instance ids, because each call compares
         // against an inventory that already holds the earlier ones.
         const json items = {BuyOne(p, "skin_ind"), BuyOne(p, "skin_ind"), BuyOne(p, "skin_ind")};
         return [&, items] { return CallOnce(p, "craftItems", {{"items", items}, {"bundle", {"00000"}}}, "craft-1"); };
       },
       [&](const Player& p, const Player&) {
         EXPECT_TRUE(Owned(p, "skin_ind").empty());
         EXPECT_EQ(Owned(p, "skin_spec").size(), 1u);
       }},
      {"promo code",
       [&](const Player& p, const Player&) -> Send {
         return [&] { return CallOnce(p, "RedeemPromoCode", {{"promoCode", "FREE50"}}, "promo-1"); };
       },
       [&](const Player& p, const Player&) { EXPECT_EQ(Balance(*store_, p.playerId, "GC"), 50); }},
      {"referral",
       [&](const Player& p, const Player& referrer) -> Send {
         return [&] { return CallOnce(p, "RedeemReferral", {{"referralCode", referrer.playerId}}, "referral-1"); };
       },
       [&](const Player& p, const Player& referrer) {
         // Both sides are checked: a repeat must not pay the referrer again either, which would
         // show as 14 instead of 7.
         EXPECT_EQ(Owned(p, "referralBadge").size(), 1u);
         EXPECT_EQ(Balance(*store_, p.playerId, "GC"), 5);
         EXPECT_EQ(Balance(*store_, referrer.playerId, "GC"), 7);
       }},
      {"deal",
       [&](const Player& p, const Player&) -> Send {
         return [&] { return CallOnce(p, "ConsumeDeal", {{"id", 0}}, "deal-1"); };
       },
       [&](const Player& p, const Player&) { EXPECT_EQ(Balance(*store_, p.playerId, "GC"), 50); }},
      {"advert",
       [&](const Player& p, const Player&) -> Send {
         return [&] { return CallOnce(p, "WatchAdd", {{"type", false}}, "advert-1"); };
       },
       [&](const Player& p, const Player&) {
         EXPECT_EQ(Balance(*store_, p.playerId, "SC"), 10);
         // The balance alone could hide an extra entry that adds nothing, so the ledger rows are
         // counted too.
         EXPECT_EQ(RowsOf(p, "ledger"), 1);
       }},
      {"video",
       [&](const Player& p, const Player&) -> Send {
         return [&] { return CallOnce(p, "FinishVideo", {{"id", 0}}, "video-1"); };
       },
       [&](const Player& p, const Player&) {
         EXPECT_EQ(Balance(*store_, p.playerId, "GC"), 2);
         EXPECT_EQ(RowsOf(p, "ledger"), 1);
       }},
      // Nothing was recorded for these reports, so each is held until it is.
      {"played minute",
       [&](const Player& p, const Player&) -> Send {
         return [&] { return CallOnce(p, "AddPlayedTime", {{"game", "Murder"}}, "minute-1"); };
       },
       [&](const Player& p, const Player&) { EXPECT_EQ(RowsOf(p, "held_reports"), 1); }},
      {"finished game",
       [&](const Player& p, const Player&) -> Send {
         return [&] { return CallOnce(p, "FinishGame", {{"game", "Murder"}, {"status", "Won"}}, "finish-1"); };
       },
       [&](const Player& p, const Player&) { EXPECT_EQ(RowsOf(p, "held_reports"), 1); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // New players for each case keep balances and row counts free of what earlier cases did. The
    // number is raised only in the second registration, so a pair shares it: once_0 with
    // once_ref_0.
    const Player p = RegisterPlayer(api(), "once_" + std::to_string(n));
    const Player referrer = RegisterPlayer(api(), "once_ref_" + std::to_string(n++));
    const Send send = c.prepare(p, referrer);
    const ApiResult first = send();
    // Stops the whole test, since comparing a repeat with a failed first answer would prove
    // nothing.
    ASSERT_EQ(first.status, 200) << first.body.dump();
    const ApiResult repeat = send();
    EXPECT_EQ(repeat.status, 200) << repeat.body.dump();
    // Equal bodies matter as much as equal status: a fresh execution could also answer 200, but
    // with other contents.
    EXPECT_EQ(repeat.body, first.body) << "a repeat gets the first answer";
    c.appliedOnce(p, referrer);
  }
  // Covers the players of all the cases at once, because they share one store.
  ExpectLedgerMatchesBalances(*store_);
}

// Spends r-1 on a function call and u-1 on an unlock, then sends requests that differ in
// arguments, function, instance or route but reuse one of these ids, along with ids that are
// malformed or not accepted at all. Each must fail with 1000 and change nothing.
TEST_P(RequestOnceHttp, AnIdIsRefusedForAnyOtherRequest) {
  Player p = RegisterPlayer(api(), "reuser");
  const std::string caseId = BuyOne(p, "case_one");
  const std::string otherCase = BuyOne(p, "case_one");
  ASSERT_EQ(CallOnce(p, "ConsumeDeal", {{"id", 0}}, "r-1").status, 200);
  ASSERT_EQ(Unlock(p, caseId, {{"requestId", "u-1"}}).status, 200);
  // Taken after both accepted requests, so whatever they paid or cost is part of the baseline and
  // any later difference comes from a refused request.
  const std::int64_t gold = Balance(*store_, p.playerId, "GC");

  const struct {
    const char* label;
    std::function<ApiResult()> send;
  } refused[] = {
      {"other arguments",
       [&] {
         return CallOnce(p, "ConsumeDeal", {{"id", 1}}, "r-1");
       }},
      {"another function",
       [&] {
         return CallOnce(p, "RedeemPromoCode", {{"promoCode", "FREE50"}}, "r-1");
       }},
      {"an unlock",
       [&] {
         return Unlock(p, otherCase, {{"requestId", "r-1"}});
       }},
      {"another instance",
       [&] {
         return Unlock(p, otherCase, {{"requestId", "u-1"}});
       }},
      {"a purchase",
       [&] {
         // Reusing u-1 from an unlock shows that ids are shared between routes, not kept
         // separately for each of them.
         return api().Post("/v1/purchases",
                           {{"storeId", "Main Shop"},
                            {"itemId", "skin_ind"},
                            {"price", 10},
                            {"currency", "GC"},
                            {"requestId", "u-1"}},
                           p.ticket);
       }},
      {"an empty id",
       [&] {
         return Unlock(p, otherCase, {{"requestId", ""}});
       }},
      {"an id longer than 64 bytes",
       [&] {
         // 65 characters is one more than the longest id allowed, so this tests the limit itself.
         return CallOnce(p, "ConsumeDeal", {{"id", 1}}, std::string(65, 'x'));
       }},
      {"a function that changes nothing",
       [&] {
         return CallOnce(p, "LoadReferrals", {{"referrals", json::array()}}, "l-1");
       }},
  };
  for (const auto& c : refused) EXPECT_EQ(c.send().code(), 1000) << c.label;
  // The first case was opened by u-1. The second was named in three refused unlocks and must still
  // be there.
  EXPECT_EQ(Owned(p, "case_one"), std::vector<std::string>{otherCase});
  EXPECT_EQ(Balance(*store_, p.playerId, "GC"), gold);
  EXPECT_EQ(Balance(*store_, p.playerId, "SC"), 0);

  // A refused execution keeps nothing: the same id runs once it can succeed.
  Player q = RegisterPlayer(api(), "reuser_poor");
  // The helper grants exactly the price of 5 and spends it, so the player owns the case but has no
  // gold when the unlock is tried.
  const std::string paidCase = BuyOne(q, "case_paid", 5);
  EXPECT_EQ(Unlock(q, paidCase, {{"requestId", "p-1"}}).code(), 1059);
  Grant(*store_, q.playerId, "GC", 20);
  // The same id now succeeds. The 20 gold granted in between is used up completely, which the
  // balance of 0 confirms.
  EXPECT_EQ(Unlock(q, paidCase, {{"requestId", "p-1"}}).status, 200);
  EXPECT_EQ(Balance(*store_, q.playerId, "GC"), 0);
  ExpectLedgerMatchesBalances(*store_);
}

// Here the repeats overlap instead of following one another, so none of them can count on a
// finished first answer being there when it arrives. All eight must still get the same body, and
// only one reward may exist.
TEST_P(RequestOnceHttp, SimultaneousRepeatsOfOneUnlockApplyOnce) {
  Player p = RegisterPlayer(api(), "double_open");
  const std::string caseId = BuyOne(p, "case_one");
  constexpr int kRepeats = 8;
  std::vector<ApiResult> results(kRepeats);
  std::latch ready(kRepeats);
  std::vector<std::thread> repeats;
  for (int i = 0; i < kRepeats; ++i) {
    repeats.emplace_back([&, i] {
      HttpApiClient client(server_->port());
      // A first request is completed before the latch, so its cost and that of building the client
      // do not spread out the posts that follow.
      client.Get("/healthz");
      ready.arrive_and_wait();
      // Each thread writes only its own element of a vector sized beforehand, so no lock is
      // needed. The results are read after the joins.
      results[i] = client.Post("/v1/containers/" + caseId + "/unlock", {{"requestId", "open-1"}}, p.ticket);
    });
  }
  for (auto& repeat : repeats) repeat.join();
  for (const auto& result : results) {
    ASSERT_EQ(result.status, 200) << result.body.dump();
    EXPECT_EQ(result.body, results.front().body);
  }
  EXPECT_EQ(Owned(p, "skin_spec").size(), 1u);
}

// Calls of one player with distinct ids contend for that player's row: each
// must take it in the same order as the others, or PostgreSQL finds a
// deadlock. The service retries a deadlocked transaction, so the answers alone
// would hide one; the server's deadlock count tells.
TEST_P(RequestOnceHttp, ConcurrentCallsOfOnePlayerWithDistinctIdsDoNotDeadlock) {
  if (GetParam() != "postgres") GTEST_SKIP() << "SQLite runs one writer at a time";
  // The server counts deadlocks cumulatively for the database, so the test compares the number
  // before and after instead of expecting zero.
  const auto deadlocks = [&] {
    return backendsvc::ReadTx(*store_, [](backendsvc::SqlTransaction& tx) {
      return tx.Query("SELECT deadlocks FROM pg_stat_database WHERE datname = current_database()").front().Int(0);
    });
  };
  const std::int64_t deadlocksBefore = deadlocks();
  Player p = RegisterPlayer(api(), "busy_player");
  const struct {
    const char* name;
    json args;
  } calls[] = {
      {"AddPlayedTime", {{"game", "Murder"}}},
      {"FinishGame", {{"game", "Murder"}, {"status", "Won"}}},
      {"ConsumeDeal", {{"id", 0}}},
  };
  constexpr int kEach = 4;
  // 4 rounds of 3 calls make 12 threads.
  constexpr int kCalls = kEach * static_cast<int>(std::size(calls));
  std::vector<ApiResult> results(kCalls);
  std::latch ready(kCalls);
  std::vector<std::thread> senders;
  for (int i = 0; i < kCalls; ++i) {
    senders.emplace_back([&, i] {
      // The remainder deals the calls out in turn: threads 0, 3, 6 and 9 send AddPlayedTime, 1, 4,
      // 7 and 10 send FinishGame, and the rest send ConsumeDeal.
      const auto& call = calls[i % std::size(calls)];
      HttpApiClient client(server_->port());
      client.Get("/healthz");
      ready.arrive_and_wait();
      // The thread number makes every id different, busy-0 to busy-11, so these are separate
      // requests and not repeats of one another.
      results[i] = client.Post(std::string("/v1/functions/") + call.name + "?requestId=busy-" + std::to_string(i),
                               call.args, p.ticket);
    });
  }
  for (auto& sender : senders) sender.join();
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_EQ(results[i].status, 200) << calls[i % std::size(calls)].name << ": " << results[i].body.dump();
  }
  // Four ConsumeDeal calls with different ids all answer 200, yet the balance is 50 and not 200.
  // Here the deal itself limits the payment, not the request id.
  EXPECT_EQ(Balance(*store_, p.playerId, "GC"), 50) << "the deal pays once";
  ExpectLedgerMatchesBalances(*store_);
  // A server connection reports its statistics when it ends.
  server_->Terminate();
  // Read only after the server process has been told to stop. Asked earlier, the count could miss
  // deadlocks its connections had not yet reported.
  EXPECT_EQ(deadlocks(), deadlocksBefore);
}

}  // namespace
}  // namespace tavro::backendtest
