// The server killed with SIGKILL in the middle of a purchase storm: after a
// restart every acknowledged purchase is there and none is half applied.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "backend_test_support.h"

namespace tavro::backendtest {
namespace {

// Sixteen buyer threads send purchases to a real server process until it is killed under them; the
// process is then started again on the same database and its contents are checked. A thread adds
// to the shared list of acknowledgements only after a 200 answer, so the list is a lower bound on
// what the database must hold. The order is kill, stop, join, and only then is the list read
// without its mutex, because no thread can still be writing to it.
class CrashSafety : public EngineTest {};
INSTANTIATE_TEST_SUITE_P(Engines, CrashSafety, ::testing::ValuesIn(AllEngines()));

TEST_P(CrashSafety, KillDuringPurchaseStormLosesNothingAcknowledged) {
  TestDatabase db(GetParam());
  BackendProcess server(db);
  auto store = db.Open();
  std::vector<Player> players;
  for (int i = 0; i < 8; ++i) {
    players.push_back(RegisterPlayer(server.api(), "storm_" + std::to_string(i)));
    // Two threads spend from each of the eight balances, and 100000 GC pays for 10000 purchases at
    // 10, far above the 500 acknowledgements waited for below.
    Grant(*store, players.back().playerId, "GC", 100000);
  }

  struct Ack {
    std::string playerId, requestId, instanceId;
  };
  std::mutex mutex;
  std::vector<Ack> acks;
  std::atomic<bool> stop = false;
  std::vector<std::thread> buyers;
  for (int t = 0; t < 16; ++t) {
    buyers.emplace_back([&, t] {
      HttpApiClient client(server.port());
      const Player& player = players[t % players.size()];
      for (int k = 0; !stop; ++k) {
        // The thread number keeps ids apart for the two threads that share a player: threads 3 and
        // 11 both buy for players[3], as t3-0 and t11-0.
        const std::string requestId = "t" + std::to_string(t) + "-" + std::to_string(k);
        ApiResult result = client.Post("/v1/purchases",
                                       {{"storeId", "Main Shop"},
                                        {"itemId", "skin_ind"},
                                        {"price", 10},
                                        {"currency", "GC"},
                                        {"requestId", requestId}},
                                       player.ticket);
        if (result.status == 0) break;  // the server is gone
        if (result.status == 200) {
          std::lock_guard lock(mutex);
          acks.push_back({player.playerId, requestId, result.body["items"][0]["itemInstanceId"]});
        }
      }
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    {
      // The inner scope frees the mutex before the sleep, otherwise buyers could not record their
      // answers meanwhile.
      std::lock_guard lock(mutex);
      if (acks.size() >= 500) break;
    }
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The kill comes before the stop flag so that purchases can still be in flight; the other way
  // round, buyers could finish cleanly first.
  server.Kill();
  stop = true;
  for (auto& buyer : buyers) buyer.join();
  ASSERT_GE(acks.size(), 20u) << "the storm barely started";

  server.Start();
  auto reopened = db.Open();
  backendsvc::ReadTx(*reopened, [&](backendsvc::SqlTransaction& tx) {
    for (const auto& ack : acks) {
      auto owned = tx.Query("SELECT COUNT(*) FROM inventory WHERE instance_id = $1 AND player_id = $2",
                            {ack.instanceId, ack.playerId});
      EXPECT_EQ(owned.front().Int(0), 1) << "acknowledged purchase " << ack.requestId << " lost its item";
      // The ledger stores the client's id with a prefix, t3-0 as purchase:t3-0. A purchase applied
      // twice would show two rows and a sum of -20.
      auto debits = tx.Query("SELECT COUNT(*), SUM(delta) FROM ledger WHERE player_id = $1 AND request = $2",
                             {ack.playerId, "purchase:" + ack.requestId});
      EXPECT_EQ(debits.front().Int(0), 1) << ack.requestId;
      EXPECT_EQ(debits.front().Int(1), -10) << ack.requestId;
    }
    // Nothing half applied: every purchase has its grant, its debit and its stored answer, or none of them.
    auto unmatched = tx.Query(
        "SELECT COUNT(*) FROM purchases p WHERE "
        "(SELECT COUNT(*) FROM inventory i WHERE i.player_id = p.player_id AND i.request = 'purchase:' || "
        "p.request_id) <> 1 "
        "OR (SELECT COUNT(*) FROM ledger l WHERE l.player_id = p.player_id AND l.request = 'purchase:' || "
        "p.request_id) <> 1");
    EXPECT_EQ(unmatched.front().Int(0), 0);
    // The query above starts from purchases and cannot see a grant or debit without such a row;
    // comparing totals can.
    auto grants = tx.Query("SELECT COUNT(*) FROM inventory WHERE request LIKE 'purchase:%'");
    auto debits = tx.Query("SELECT COUNT(*) FROM ledger WHERE request LIKE 'purchase:%'");
    auto answers = tx.Query("SELECT COUNT(*) FROM purchases");
    EXPECT_EQ(grants.front().Int(0), answers.front().Int(0));
    EXPECT_EQ(debits.front().Int(0), answers.front().Int(0));
    // More stored answers than acknowledgements are allowed, since a purchase may be committed
    // just before the kill cuts off its reply.
    EXPECT_GE(answers.front().Int(0), static_cast<std::int64_t>(acks.size()));
  });
  ExpectLedgerMatchesBalances(*reopened);

  // A client retrying an acknowledged purchase after the restart gets the same answer.
  const Ack& first = acks.front();
  const Player& buyer =
      *std::find_if(players.begin(), players.end(), [&](const Player& p) { return p.playerId == first.playerId; });
  ApiResult retry = server.api().Post("/v1/purchases",
                                      {{"storeId", "Main Shop"},
                                       {"itemId", "skin_ind"},
                                       {"price", 10},
                                       {"currency", "GC"},
                                       {"requestId", first.requestId}},
                                      buyer.ticket);
  ASSERT_EQ(retry.status, 200) << retry.body.dump();
  EXPECT_EQ(retry.body["items"][0]["itemInstanceId"], first.instanceId);
}

}  // namespace
}  // namespace tavro::backendtest
