// The service channel: only the room service's key opens it, every record is
// judged on its own, and a record delivered again changes nothing.
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "backend_test_support.h"
#include "play_records_support.h"
#include "services/backend/clock.h"
#include "services/backend/service_key.h"

namespace tavro::backendtest {
namespace {

// Play records arrive over a channel opened by the service key, while the player reports finished
// games and played time with a ticket; rewards appear only where the two meet. The first fixture
// runs the service in process on a clock the test controls and counts rows in the record tables.
// The second runs the real server, so that the admin tool, the metrics port and the log file can
// be examined as well. Records are delivered through DeliverRecords, which uses the right key
// unless a test passes another authorization.
class PlayChannel : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Without this return, a test skipped by the base SetUp would go on to open a database and
    // start a service.
    if (IsSkipped()) return;
    db_ = std::make_unique<TestDatabase>(GetParam());
    service_ = StartInProcess(*db_, FastSettings(), clock_);
    api_ = std::make_unique<InProcessApiClient>(*service_);
    player_ = RegisterPlayer(*api_, "channeler");
  }
  // The table name is pasted into the SQL text, as a name cannot be a bound parameter; pass fixed
  // names only.
  std::int64_t Count(const std::string& table) {
    return backendsvc::ReadTx(service_->database(), [&](backendsvc::SqlTransaction& tx) {
      return tx.Query("SELECT COUNT(*) FROM " + table).front().Int(0);
    });
  }
  ApiResult Finish(const std::string& status = "Won") {
    return api_->Call("FinishGame", {{"game", "Murder"}, {"status", status}}, player_.ticket);
  }

  // Declared before the service and handed to it, so a test that replaces the service keeps the
  // same time.
  std::shared_ptr<backendsvc::ManualClock> clock_ = std::make_shared<backendsvc::ManualClock>(kStart);
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<backendsvc::BackendService> service_;
  std::unique_ptr<InProcessApiClient> api_;
  Player player_;
};

INSTANTIATE_TEST_SUITE_P(Engines, PlayChannel, ::testing::ValuesIn(AllEngines()));

TEST_P(PlayChannel, RefusesEveryoneWithoutTheServiceKey) {
  // The record itself is valid, so a 401 can only come from the authorization.
  const std::vector<json> records = {RoundEndRecord("Murder", 1, {player_.playerId}, kStart)};
  struct Case {
    const char* name;
    std::string authorization;
  };
  // The near misses matter most: one byte more and one byte less would both pass a comparison that
  // looked only at a common prefix, and the bare key shows that the "Service" scheme is required.
  const std::vector<Case> cases = {
      {"no header", ""},
      {"a player's ticket", "Bearer " + player_.ticket},
      {"a wrong key", "Service wrong-key-wrong-key-wrong-key-wrong"},
      {"the key with a byte more", "Service " + kServiceKey + "x"},
      {"the key cut short", "Service " + kServiceKey.substr(0, kServiceKey.size() - 1)},
      {"the key without its scheme", kServiceKey},
  };
  for (const auto& c : cases) {
    ApiResult result = DeliverRecords(*api_, records, c.authorization);
    EXPECT_EQ(result.status, 401) << c.name;
    EXPECT_EQ(result.code(), 1074) << c.name;
  }
  // The key is checked before the body is read: a wrong key learns nothing about the body.
  EXPECT_EQ(api_->SendAuthorized("POST", "/service/v1/play-records", "not json", "Service nope").status, 401);
  EXPECT_EQ(Count("play_rounds"), 0);
  // A second look from the player's side: had a record been kept in spite of the 401, this report
  // would match it and pay XP.
  Finish();
  EXPECT_EQ(Balance(service_->database(), player_.playerId, "XP"), 0);
}

TEST_P(PlayChannel, BackendWithoutAKeyRefusesTheChannel) {
  // The old service is gone before the new one opens the same database. api_ was built on the old
  // one, so the test makes a client of its own.
  service_.reset();
  backendsvc::BackendSettings settings = FastSettings();
  // FastSettings supplies a key; clearing it leaves the service with nothing to compare against,
  // and even the right key must then be refused.
  settings.serviceKey.reset();
  service_ = StartInProcess(*db_, settings, clock_);
  InProcessApiClient api(*service_);
  ApiResult result = DeliverRecords(api, {RoundEndRecord("Murder", 1, {player_.playerId}, kStart)});
  EXPECT_EQ(result.status, 401);
  EXPECT_EQ(result.code(), 1074);
  EXPECT_EQ(Count("play_rounds"), 0);
}

TEST_P(PlayChannel, RejectsMalformedRecordsOneByOne) {
  const std::string id = NewRecordId();
  json tooManyPlayers = json::array();
  // The names P0 to P256 are all different, so the list is too long by count and not because of
  // repeats.
  for (int i = 0; i < 257; ++i) tooManyPlayers.push_back("P" + std::to_string(i));
  // Takes the record by value and returns the changed copy, so `round` and `stay` remain good for
  // the next case. A null value removes the member; a member that is present but null cannot be
  // built this way.
  auto withMember = [](json record, const std::string& name, json value) {
    if (value.is_null()) {
      record.erase(name);
    } else {
      record[name] = std::move(value);
    }
    return record;
  };
  const json round = RoundEndRecord("Murder", 2, {player_.playerId}, kStart);
  const json stay = PresenceRecord("Murder", player_.playerId, kStart, kStart + 30'000);
  struct Case {
    json record;
    std::string named;  // what the reason must name
  };
  // Each case spoils one member of a good record, so the reason can name only that one. The second
  // id has the full 32 characters but in upper case, "players[1]" counts from zero and points at
  // the 42, and the stay that ends at kStart - 1 ends a millisecond before it begins.
  const std::vector<Case> cases = {
      {withMember(round, "id", NewRecordId().substr(1)), R"("id")"},
      {withMember(round, "id", "ABCDEF0123456789ABCDEF0123456789"), R"("id")"},
      {withMember(round, "id", nullptr), R"("id")"},
      {withMember(round, "kind", "round_start"), R"("kind")"},
      {withMember(round, "game", ""), R"("game")"},
      {withMember(round, "room", 7), R"("room")"},
      {withMember(round, "round", -1), R"("round")"},
      {withMember(round, "round", "3"), R"("round")"},
      {withMember(round, "players", nullptr), R"("players")"},
      {withMember(round, "players", json::array({player_.playerId, 42})), R"("players[1]")"},
      {withMember(round, "players", tooManyPlayers), R"("players")"},
      {withMember(round, "at_ms", nullptr), R"("at_ms")"},
      {withMember(stay, "player", ""), R"("player")"},
      {withMember(stay, "start_ms", 0), R"("start_ms")"},
      {withMember(stay, "end_ms", kStart - 1), R"("end_ms")"},
      {json("not a record"), "a record must be a JSON object"},
  };
  // The good record leads the batch, with 16 bad ones behind it; it must be stored all the same.
  std::vector<json> batch = {RoundEndRecord("Murder", 1, {player_.playerId}, kStart, id)};
  for (const auto& c : cases) batch.push_back(c.record);
  ApiResult result = DeliverRecords(*api_, batch);
  ASSERT_EQ(result.status, 200) << result.body.dump();
  EXPECT_EQ(result.body["accepted"], 1);
  EXPECT_EQ(result.body["duplicates"], 0);
  // Fatal because the loop below indexes `rejected` by case number, which also relies on the
  // rejections keeping the order of the batch.
  ASSERT_EQ(result.body["rejected"].size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const json& rejected = result.body["rejected"][i];
    EXPECT_NE(rejected["reason"].get<std::string>().find(cases[i].named), std::string::npos)
        << "case " << i << ": " << rejected.dump();
    // The id comes back as it was sent, even a malformed one. A record with no id, or one that is
    // no object, is answered with null.
    EXPECT_EQ(rejected["id"], cases[i].record.is_object() ? cases[i].record.value("id", json()) : json()) << i;
  }
  EXPECT_EQ(Count("play_rounds"), 1);
  EXPECT_EQ(Count("play_presence"), 0);
}

TEST_P(PlayChannel, RefusesMalformedBatchesWhole) {
  const std::string key = "Service " + kServiceKey;
  json tooMany = json::array();
  // All 501 records are well formed, so the size of the batch is its only fault.
  for (int i = 0; i < 501; ++i) tooMany.push_back(RoundEndRecord("Murder", i, {player_.playerId}, kStart));
  // The first body is an array instead of an object, the second has an object for its records, the
  // third lacks a source and the last is too long. An empty list is not the fault of the third:
  // the log test at the end delivers one and gets 200.
  for (const std::string& body :
       {std::string("[]"), std::string(R"({"source":"r","records":{}})"), std::string(R"({"records":[]})"),
        json{{"source", "r"}, {"records", tooMany}}.dump()}) {
    ApiResult result = api_->SendAuthorized("POST", "/service/v1/play-records", body, key);
    EXPECT_EQ(result.status, 400) << body.substr(0, 60);
    EXPECT_EQ(result.code(), 1000);
  }
  EXPECT_EQ(Count("play_rounds"), 0);
}

TEST_P(PlayChannel, DeliveringTheSameBatchAgainPaysOnce) {
  // The stay covers 60000 ms, which is one whole minute and so enough for one counted minute.
  const std::vector<json> batch = {RoundEndRecord("Murder", 1, {player_.playerId}, kStart),
                                   PresenceRecord("Murder", player_.playerId, kStart - 60'000, kStart)};
  ApiResult first = DeliverRecords(*api_, batch);
  EXPECT_EQ(first.body, json({{"accepted", 2}, {"duplicates", 0}, {"rejected", json::array()}}));
  ApiResult again = DeliverRecords(*api_, batch);
  // Known records count as duplicates and not as rejected, so a sender that repeats a batch is not
  // told that something is wrong.
  EXPECT_EQ(again.body, json({{"accepted", 0}, {"duplicates", 2}, {"rejected", json::array()}}));
  // Three reports against one round and one minute: the calls all succeed, but the totals below
  // show a single payment.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Finish().result(), json::object());
    EXPECT_EQ(api_->Call("AddPlayedTime", {{"game", "Murder"}}, player_.ticket).result(), true);
  }
  // 100 XP is what one won Murder round pays, so a second payment would make it 200. In the same
  // way MurderTime would pass "1" if a minute were counted twice.
  EXPECT_EQ(Balance(service_->database(), player_.playerId, "XP"), 100);
  EXPECT_EQ(api_->Get("/v1/players/me/readonly-data?keys=MurderTime", player_.ticket).body["data"]["MurderTime"], "1");
  ExpectLedgerMatchesBalances(service_->database());
}

TEST(ServiceKeyText, TakesOneLineOfAtLeast32PrintableCharacters) {
  const std::string key32(32, 'k');
  // Blanks and line ends around the key are dropped before its length is checked, while the blanks
  // inside the next key are kept.
  EXPECT_EQ(backendsvc::ServiceKeyFromText(" \t" + key32 + "\r\n"), key32);
  EXPECT_EQ(backendsvc::ServiceKeyFromText("a key with spaces inside, 32+ chars"),
            "a key with spaces inside, 32+ chars");
  // 31 letters and a newline make 32 bytes, but the newline does not count. The other refusals are
  // empty text, a second line and a control character behind an otherwise good key.
  for (const std::string& refused :
       {std::string(31, 'k') + "\n", std::string(), key32 + "\nsecond line", key32 + std::string(1, '\x01')}) {
    EXPECT_THROW(backendsvc::ServiceKeyFromText(refused), std::invalid_argument) << refused;
  }
}

class PlayRecordsProcess : public BackendHttpTest {};
INSTANTIATE_TEST_SUITE_P(Engines, PlayRecordsProcess, ::testing::ValuesIn(AllEngines()));

TEST_P(PlayRecordsProcess, AdminListsRecordedRoundsWithWhatEachPaid) {
  Player p = RegisterPlayer(api(), "veteran");
  // The server is a separate process with its own clock, so the records are dated by real time and
  // not by kStart.
  const std::int64_t now = backendsvc::SystemClock().NowMillis();
  // The stay lasts 150000 ms, or two and a half minutes. The half is dropped, which gives the
  // "seen 2" expected below, and the single AddPlayedTime call claims one of them, hence "counted
  // 1".
  ApiResult delivered = DeliverRecords(api(), {RoundEndRecord("Murder", 1, {p.playerId}, now - 60'000),
                                               RoundEndRecord("HideAndSeek", 2, {p.playerId}, now),
                                               PresenceRecord("Murder", p.playerId, now - 150'000, now)});
  ASSERT_EQ(delivered.body["accepted"], 3) << delivered.body.dump();
  ASSERT_EQ(api().Call("FinishGame", {{"game", "Murder"}, {"status", "Won"}}, p.ticket).status, 200);
  ASSERT_EQ(api().Call("AddPlayedTime", {{"game", "Murder"}}, p.ticket).status, 200);

  auto [status, out] = RunAdmin({"rounds", "--db", db_->url(), "--player", p.playerId});
  ASSERT_EQ(status, 0) << out;
  // Nobody reported the HideAndSeek round as finished, so it is listed as recorded but not paid.
  const auto unpaid = out.find("\tFun room\tHideAndSeek\tround 2\tnot paid\n");
  const auto paid = out.find("\tFun room\tMurder\tround 1\tWon SC+10 XP+100\n");
  ASSERT_NE(unpaid, std::string::npos) << out;
  ASSERT_NE(paid, std::string::npos) << out;
  // Compares positions in the output: the unpaid round is dated `now` and the paid one a minute
  // earlier, so the unpaid one must come first.
  EXPECT_LT(unpaid, paid) << "newest first";
  EXPECT_NE(out.find("minutes\tMurder\tseen 2\tcounted 1\n"), std::string::npos) << out;
  EXPECT_NE(RunAdmin({"rounds", "--db", db_->url(), "--player", "NOBODY"}).first, 0);

  auto [metricsStatus, metrics] = HttpApiClient(server_->metricsPort()).GetText("/metrics");
  ASSERT_EQ(metricsStatus, 200);
  EXPECT_NE(metrics.find(R"(tavro_backend_play_reports_total{kind="finish",outcome="paid"} 1)"), std::string::npos);
  EXPECT_NE(metrics.find(R"(tavro_backend_play_records_total{outcome="accepted"} 3)"), std::string::npos);
  // The key must not leak through the metrics page, for instance inside a label.
  EXPECT_EQ(metrics.find(kServiceKey), std::string::npos);
}

TEST_P(PlayRecordsProcess, DropsReportsThatWaitedTooLongWhileNoRequestComes) {
  // The fixture's server stops so that only the one with the 1 s hold works on this database.
  server_->Terminate();
  BackendProcess server(*db_, {"--report-hold-seconds", "1"});
  Player p = RegisterPlayer(server.api(), "waiter");
  ASSERT_EQ(server.api().Call("FinishGame", {{"game", "Murder"}, {"status", "Won"}}, p.ticket).status, 200);
  HttpApiClient metrics(server.metricsPort());
  const std::string dropped = R"(tavro_backend_play_reports_total{kind="finish",outcome="unmatched"} 1)";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Only the metrics port is polled, so the server has to drop the report on its own timer and not
  // while handling a player's request. The loop gives up after 10 s.
  while (metrics.GetText("/metrics").second.find(dropped) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Asked once more after the loop, so that running out of time counts as a failure.
  EXPECT_NE(metrics.GetText("/metrics").second.find(dropped), std::string::npos);
  // The record that comes too late pays nothing.
  ASSERT_EQ(
      DeliverRecords(server.api(), {RoundEndRecord("Murder", 1, {p.playerId}, backendsvc::SystemClock().NowMillis())})
          .status,
      200);
  // Read straight from the database: the round was accepted with 200, but the report it could have
  // matched is gone.
  EXPECT_EQ(Balance(*store_, p.playerId, "XP"), 0);
}

TEST_P(PlayRecordsProcess, TheServiceKeyNeverReachesTheLog) {
  server_->Terminate();
  BackendProcess verbose(*db_, {"--log-level", "debug"});
  HttpApiClient& client = verbose.api();
  ASSERT_EQ(DeliverRecords(client, {}).status, 200);
  // This wrong key contains the whole right one, so a log line that quoted the refused header
  // would give the key away.
  ASSERT_EQ(DeliverRecords(client, {}, "Service " + kServiceKey + "-wrong").status, 401);
  // The process ends before the file is read, so the text holds the complete log.
  verbose.Terminate();
  std::ifstream log(db_->dir() / "backend.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  // Guards the check below, which an empty or missing log would pass too.
  EXPECT_NE(text.find("play-records"), std::string::npos) << "the requests were logged";
  EXPECT_EQ(text.find(kServiceKey), std::string::npos);
}

}  // namespace
}  // namespace tavro::backendtest
