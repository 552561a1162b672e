// "FinishGame" and "AddPlayedTime" pay only for play the room service
// recorded: once per player and round, for the recorded mode, never more
// minutes than were seen; reports that come before their record wait for it.
#include <thread>

#include <gtest/gtest.h>

#include "backend_test_support.h"
#include "play_records_support.h"
#include "services/backend/clock.h"
#include "services/backend/metrics.h"
#include "services/backend/storage/migrations.h"
#include "services/backend/storage/sql.h"

namespace tavro::backendtest {
namespace {

// One database and one manual clock last for the whole test, while Restart can replace the service
// and its client. Time moves only when a test advances the clock, so the 60-second hold on early
// reports and the ten-minute window on recorded rounds can be checked to the second. Tests read
// balances, MurderTime and the report counters to learn what was paid.
class PlayPay : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A skip raised in the base SetUp returns only from that function, so it is checked again
    // before a database is created.
    if (IsSkipped()) return;
    db_ = std::make_unique<TestDatabase>(GetParam());
    Restart();
    alice_ = RegisterPlayer(*api_, "alice");
    bob_ = RegisterPlayer(*api_, "bobby");
  }
  // A new service object on the same database, as after a restart of the process.
  void Restart() {
    // The client was built on the service object, so it goes first, and the old service is gone
    // before the new one starts on the same database.
    api_.reset();
    service_.reset();
    service_ = StartInProcess(*db_, FastSettings(), clock_);
    api_ = std::make_unique<InProcessApiClient>(*service_);
  }
  std::int64_t Now() const { return clock_->NowMillis(); }
  // A failed ASSERT ends only this helper, and the calling test goes on.
  void Deliver(const std::vector<json>& records) {
    ApiResult result = DeliverRecords(*api_, records);
    ASSERT_EQ(result.status, 200) << result.body.dump();
    ASSERT_EQ(result.body["rejected"], json::array()) << result.body.dump();
  }
  void Finish(const Player& p, const std::string& game = "Murder", const std::string& status = "Won") {
    ApiResult result = api_->Call("FinishGame", {{"game", game}, {"status", status}}, p.ticket);
    ASSERT_EQ(result.status, 200);
    ASSERT_EQ(result.result(), json::object()) << "the answer never tells paid from unpaid";
  }
  void PlayedMinute(const Player& p, const std::string& game = "Murder") {
    ApiResult result = api_->Call("AddPlayedTime", {{"game", game}}, p.ticket);
    ASSERT_EQ(result.status, 200);
    ASSERT_EQ(result.result(), true);
  }
  std::int64_t XP(const Player& p) { return Balance(service_->database(), p.playerId, "XP"); }
  // A player never credited gives a null json; otherwise the value is a string such as "2", not a
  // number.
  json MurderTime(const Player& p) {
    return api_->Get("/v1/players/me/readonly-data?keys=MurderTime", p.ticket).body["data"].value("MurderTime", json());
  }
  // A play report counter as the metrics listener serves it.
  std::uint64_t Reports(const std::string& kind, const std::string& outcome) {
    const std::string text = service_->metrics().RenderPrometheus();
    // The trailing space ends the match right before the number, and stoull stops at the end of
    // that line.
    const std::string series = "tavro_backend_play_reports_total{kind=\"" + kind + "\",outcome=\"" + outcome + "\"} ";
    const auto at = text.find(series);
    // A missing series fails the test instead of reading as 0, so an expected 0 also shows that
    // the counter is served.
    if (at == std::string::npos) {
      ADD_FAILURE() << "no series " << series;
      return 0;
    }
    return std::stoull(text.substr(at + series.size()));
  }

  std::shared_ptr<backendsvc::ManualClock> clock_ = std::make_shared<backendsvc::ManualClock>(kStart);
  // Destruction runs in reverse order of declaration: client, service, then database. Keep this
  // order, or the service outlives its database.
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<backendsvc::BackendService> service_;
  std::unique_ptr<InProcessApiClient> api_;
  Player alice_, bob_;
};

INSTANTIATE_TEST_SUITE_P(Engines, PlayPay, ::testing::ValuesIn(AllEngines()));

TEST_P(PlayPay, ThreeRecordedRoundsPayThreeTimesAndNothingMore) {
  // The wins pay 100 XP and 10 SC each and the lost round 2 pays 35 XP and 5 SC, which gives 235
  // XP and 25 SC.
  for (int round = 1; round <= 3; ++round) {
    clock_->AdvanceSeconds(120);
    Deliver({RoundEndRecord("Murder", round, {alice_.playerId, bob_.playerId}, Now())});
    Finish(alice_, "Murder", round == 2 ? "Lose" : "Won");
  }
  EXPECT_EQ(XP(alice_), 100 + 35 + 100);
  EXPECT_EQ(Balance(service_->database(), alice_.playerId, "SC"), 10 + 5 + 10);
  // All three records have already paid alice, so these 50 reports find nothing left and are held.
  for (int i = 0; i < 50; ++i) Finish(alice_);
  EXPECT_EQ(XP(alice_), 235);
  EXPECT_EQ(Reports("finish", "paid"), 3u);
  EXPECT_EQ(Reports("finish", "held"), 50u);

  clock_->AdvanceSeconds(61);
  service_->DropExpiredReports();
  EXPECT_EQ(Reports("finish", "unmatched"), 50u);
  EXPECT_EQ(Reports("finish", "settled"), 0u);
  // A round recorded after the window pays only the report made for it.
  Deliver({RoundEndRecord("Murder", 4, {alice_.playerId}, Now())});
  // Had one of the 50 old reports survived, this delivery would have settled it and the balance
  // would already be 335.
  EXPECT_EQ(XP(alice_), 235);
  Finish(alice_);
  EXPECT_EQ(XP(alice_), 335);

  // Only paid rounds reach the statistics: four games, with rounds 1, 3 and 4 won.
  ApiResult board = api_->Get("/v1/leaderboards/Games?start=0&max=20", alice_.ticket);
  ASSERT_EQ(board.body["leaderboard"].size(), 1u);
  EXPECT_EQ(board.body["leaderboard"][0]["statValue"], 4);
  EXPECT_EQ(board.body["leaderboard"][0]["profile"]["statistics"]["Wins"], 3);
  ExpectLedgerMatchesBalances(service_->database());
}

TEST_P(PlayPay, ReportBeforeItsRecordIsPaidWhenTheRecordComesInTime) {
  struct Case {
    std::int64_t delaySeconds;
    bool paid;
  };
  // The hold is inclusive: a record 60 s after the report still pays, one at 61 s does not.
  for (const Case c : {Case{1, true}, Case{60, true}, Case{61, false}}) {
    const std::int64_t before = XP(alice_);
    const std::int64_t endedAt = Now();
    Finish(alice_);
    EXPECT_EQ(XP(alice_), before) << "nothing recorded yet";
    clock_->AdvanceSeconds(c.delaySeconds);
    // The record carries the time of the report, so the round is at most 61 s old and well inside
    // its own window; only the hold decides.
    Deliver({RoundEndRecord("Murder", 1, {alice_.playerId}, endedAt)});
    EXPECT_EQ(XP(alice_), before + (c.paid ? 100 : 0)) << "record " << c.delaySeconds << " s after the report";
    // Even the one-second case leaves its round 601 s old, so no case can be paid by the record of
    // the one before.
    clock_->AdvanceSeconds(600);
  }
  // A report paid when its record arrives counts as "settled"; "paid" is for reports that found
  // their record waiting.
  EXPECT_EQ(Reports("finish", "settled"), 2u);
  EXPECT_EQ(Reports("finish", "unmatched"), 1u);
}

TEST_P(PlayPay, PaysOnlyPlayersPresentForTheRecordedModeWithinTheWindow) {
  struct Case {
    const char* name;
    std::string recordedGame;
    bool alicePresent;
    std::int64_t endedSecondsAgo;
    bool paid;
  };
  const std::vector<Case> cases = {
      {"present, same mode, just ended", "Murder", true, 0, true},
      {"left before the round ended", "Murder", false, 0, false},
      {"the round was of another mode", "HideAndSeek", true, 0, false},
      {"ended ten minutes ago", "Murder", true, 600, true},
      {"ended more than ten minutes ago", "Murder", true, 601, false},
  };
  for (const auto& c : cases) {
    const std::int64_t before = XP(alice_);
    std::vector<std::string> players = {bob_.playerId};
    if (c.alicePresent) players.push_back(alice_.playerId);
    // Only the end time is set back, not the delivery, so the window is shown to run from the end
    // of the round.
    Deliver({RoundEndRecord(c.recordedGame, 1, players, Now() - c.endedSecondsAgo * 1000)});
    Finish(alice_);
    EXPECT_EQ(XP(alice_) - before, c.paid ? 100 : 0) << c.name;
    clock_->AdvanceSeconds(601);  // every held report expires, every recorded round leaves the window
  }
  // A round of another mode pays a report for that mode only.
  const std::int64_t before = XP(alice_);
  Deliver({RoundEndRecord("HideAndSeek", 1, {alice_.playerId}, Now())});
  // This report is held and must leave the HideAndSeek round unused for the next one.
  Finish(alice_, "Murder");
  EXPECT_EQ(XP(alice_), before);
  Finish(alice_, "HideAndSeek");
  EXPECT_EQ(XP(alice_), before + 100);
  EXPECT_EQ(XP(bob_), 0) << "bobby never reported";
}

TEST_P(PlayPay, PlayedMinutesNeverExceedTheMinutesSeen) {
  // Murder has 30 s + 120 s = 150 s, so two of the five reports below are paid and three are held.
  // The 600 s in HideAndSeek must not count.
  Deliver({PresenceRecord("Murder", alice_.playerId, Now() - 150'000, Now() - 120'000),
           PresenceRecord("Murder", alice_.playerId, Now() - 120'000, Now()),
           PresenceRecord("HideAndSeek", alice_.playerId, Now() - 600'000, Now())});
  for (int i = 0; i < 5; ++i) PlayedMinute(alice_);
  EXPECT_EQ(MurderTime(alice_), "2") << "150 s seen are two whole minutes";
  EXPECT_EQ(MurderTime(bob_), json()) << "bobby was seen nowhere";

  // 30 s more make the third minute: one held report takes it, the others expire.
  Deliver({PresenceRecord("Murder", alice_.playerId, Now(), Now() + 30'000)});
  EXPECT_EQ(MurderTime(alice_), "3");
  clock_->AdvanceSeconds(61);
  Deliver({PresenceRecord("Murder", alice_.playerId, Now(), Now() + 60'000)});
  // 240 s seen would cover four minutes, but the two reports still held have expired, so the
  // fourth minute needs a new report.
  EXPECT_EQ(MurderTime(alice_), "3") << "the reports left waited too long";
  PlayedMinute(alice_);
  EXPECT_EQ(MurderTime(alice_), "4");
  // The six reports split into 2 + 1 paid at once, one settled by a record and two dropped.
  EXPECT_EQ(Reports("minute", "paid"), 3u);
  EXPECT_EQ(Reports("minute", "settled"), 1u);
  EXPECT_EQ(Reports("minute", "unmatched"), 2u);
}

TEST_P(PlayPay, AReportRacingItsRecordIsPaidExactlyOnce) {
  constexpr int kRounds = 20;
  for (int round = 1; round <= kRounds; ++round) {
    const json record = RoundEndRecord("Murder", round, {alice_.playerId}, Now());
    std::thread delivery([&] { Deliver({record}); });
    // Either side may win: a report that finds the record is paid at once, one that comes first is
    // settled by the delivery. That is why the test adds both counters at the end.
    Finish(alice_);
    // The thread uses `record` by reference, and both calls must finish before the clock moves on.
    delivery.join();
    clock_->AdvanceSeconds(1);
  }
  EXPECT_EQ(XP(alice_), 100 * kRounds);
  EXPECT_EQ(Reports("finish", "paid") + Reports("finish", "settled"), static_cast<std::uint64_t>(kRounds));
}

TEST_P(PlayPay, HeldReportsSurviveARestart) {
  const std::int64_t endedAt = Now();
  Finish(alice_, "Murder", "Lose");
  PlayedMinute(alice_);
  Restart();
  // Still inside the 60-second hold, so the reports are payable if the new service finds them in
  // the database.
  clock_->AdvanceSeconds(30);
  const std::vector<json> records = {RoundEndRecord("Murder", 1, {alice_.playerId}, endedAt),
                                     PresenceRecord("Murder", alice_.playerId, endedAt - 60'000, endedAt)};
  Deliver(records);
  EXPECT_EQ(XP(alice_), 35);
  EXPECT_EQ(MurderTime(alice_), "1");
  // The room service restarts too and sends what its outbox still held: nothing is paid twice.
  Restart();
  // The records keep their ids, so both are recognised as already received.
  EXPECT_EQ(DeliverRecords(*api_, records).body["duplicates"], 2);
  Finish(alice_, "Murder", "Lose");
  PlayedMinute(alice_);
  EXPECT_EQ(XP(alice_), 35);
  EXPECT_EQ(MurderTime(alice_), "1");
  ExpectLedgerMatchesBalances(service_->database());
}

// A database that recorded rounds under the schema before rounds were copied
// beside each player keeps those rows, and the upgraded service records and
// pays new rounds.
class PlaySchemaUpgrade : public EngineTest {};
INSTANTIATE_TEST_SUITE_P(Engines, PlaySchemaUpgrade, ::testing::ValuesIn(AllEngines()));

TEST_P(PlaySchemaUpgrade, RoundsRecordedBeforeTheSchemaUpgradeKeepTheirGameAndEndTime) {
  TestDatabase db(GetParam());
  {
    const auto store = db.Open();
    // Stops at version 4 of the schema, where the player's row below names only round and player;
    // game and end time stand in play_rounds alone.
    backendsvc::ApplyMigrations(*store, 4);
    backendsvc::WriteTx(*store, [](backendsvc::SqlTransaction& tx) {
      tx.Execute(
          "INSERT INTO play_rounds (id, source, room, game, round, ended_ms, received_ms) "
          "VALUES ('old-round', 'roomd', 'Lounge', 'TDM', 3, $1, $1)",
          {kStart - 5'000});
      tx.Execute("INSERT INTO play_round_players (round_id, player_id) VALUES ('old-round', 'old-player')");
    });
  }
  auto clock = std::make_shared<backendsvc::ManualClock>(kStart);
  const auto service = StartInProcess(db, FastSettings(), clock);
  // Reads the columns beside the player, which the upgrade has to fill from the old play_rounds
  // row.
  const auto copied = backendsvc::ReadTx(service->database(), [](backendsvc::SqlTransaction& tx) {
    return tx.Query("SELECT game, ended_ms FROM play_round_players WHERE round_id = 'old-round'");
  });
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0].Text(0), "TDM");
  EXPECT_EQ(copied[0].Int(1), kStart - 5'000);

  InProcessApiClient api(*service);
  const Player alice = RegisterPlayer(api, "alice");
  clock->AdvanceSeconds(60);
  ApiResult delivered = DeliverRecords(api, {RoundEndRecord("Murder", 1, {alice.playerId}, clock->NowMillis())});
  ASSERT_EQ(delivered.status, 200) << delivered.body.dump();
  ASSERT_EQ(delivered.body["rejected"], json::array()) << delivered.body.dump();
  ASSERT_EQ(api.Call("FinishGame", {{"game", "Murder"}, {"status", "Won"}}, alice.ticket).status, 200);
  // The old round belongs to another player and mode, so these 100 XP can only come from the new
  // one.
  EXPECT_EQ(Balance(service->database(), alice.playerId, "XP"), 100);
}

}  // namespace
}  // namespace tavro::backendtest
