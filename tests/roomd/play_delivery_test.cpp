// The way play records reach the backend: kept in the outbox file first,
// sent in batches, removed only on a 200 and otherwise sent again later.
#include "services/roomd/play_outbox.h"
#include "services/roomd/play_reporter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace tavro::roomd {
namespace {

using ::testing::ElementsAre;

// Leaves `kind` at its default, which the batch test sees on the wire as "round_end". The time is
// a fixed base plus the round number, so round 3 gives 1767225700003, the `at_ms` that test
// expects.
PlayRecord RoundEnd(int round) {
  PlayRecord record;
  record.id = NewPlayRecordId();
  record.room = "Fun room";
  record.game = "Murder";
  record.round = round;
  record.players = {"7A1B", "C04D"};
  record.atMs = 1'767'225'700'000 + round;
  return record;
}

// A stay of 30 seconds by one player. Unlike a round end it sets `kind` and fills `player`,
// `startMs` and `endMs` instead of `players`, `round` and `atMs`.
PlayRecord Presence() {
  PlayRecord record;
  record.id = NewPlayRecordId();
  record.kind = PlayRecord::Kind::Presence;
  record.room = "Fun room";
  record.game = "Murder";
  record.player = "7A1B";
  record.startMs = 1'767'225'600'000;
  record.endMs = 1'767'225'630'000;
  return record;
}

// A fresh record id in the name keeps tests running side by side out of each other's files.
// Declare it before any outbox opened inside it: locals are destroyed in reverse order, so the
// outbox is closed before the folder is deleted.
class TempFolder {
 public:
  TempFolder() : path_(std::filesystem::temp_directory_path() / ("tavro-outbox-" + NewPlayRecordId())) {
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Keeps the order of the entries, so a test can compare the outbox's order with the order in which
// records were added.
std::vector<std::string> Ids(const std::vector<PlayOutbox::Entry>& entries) {
  std::vector<std::string> ids;
  for (const auto& entry : entries) ids.push_back(entry.id);
  return ids;
}

TEST(PlayOutboxTest, KeepsRecordsInOrderAcrossAReopenOfTheFile) {
  TempFolder folder;
  const auto file = folder.Path() / "outbox.sqlite";
  const PlayRecord first = RoundEnd(1);
  const PlayRecord second = Presence();
  const PlayRecord third = RoundEnd(2);
  {
    // The inner scope closes this outbox, so what the next one reads must come from the file and
    // not from memory.
    PlayOutbox outbox(file);
    outbox.Add(first);
    outbox.Add(second);
    outbox.Add(first);  // the same record again is kept once
    outbox.Add(third);
  }
  PlayOutbox reopened(file);
  EXPECT_THAT(Ids(reopened.Oldest(10)), ElementsAre(first.id, second.id, third.id));
  // Remove takes entries as Oldest returned them. Oldest(1) holds just `first`, so the other two
  // must survive.
  reopened.Remove(reopened.Oldest(1));
  // A second outbox is opened on the file while `reopened` is still alive, which shows that the
  // removal has already reached the file.
  EXPECT_THAT(Ids(PlayOutbox(file).Oldest(10)), ElementsAre(second.id, third.id));
}

TEST(PlayOutboxTest, AFileThatIsNoDatabaseIsNamedInTheError) {
  TempFolder folder;
  const auto file = folder.Path() / "not-an-outbox";
  // A directory under that name exists but can't be opened as a database file, so the constructor
  // has to fail.
  std::filesystem::create_directories(file);
  EXPECT_THAT([&] { PlayOutbox outbox(file); },
              ::testing::ThrowsMessage<std::runtime_error>(::testing::HasSubstr(file.string())));
}

// The send function plays the backend: it stores the parsed body, then takes the next status from
// `answers`, or 200 when none is left. `reporter` is declared last because it is built on
// `*outbox` and its callback uses `answers` and `bodies`; this way it is also destroyed before
// them.
class PlayReporterTest : public ::testing::Test {
 protected:
  PlayReporterTest()
      : outbox(PlayOutbox::InMemory()),
        reporter(
            *outbox,
            [this](const std::string& body) {
              bodies.push_back(nlohmann::json::parse(body));
              const int status = answers.empty() ? 200 : answers.front();
              if (!answers.empty()) answers.erase(answers.begin());
              // The counts in this reply are fixed, whatever the batch held. A batch of 500 is
              // still expected to leave the outbox in full, so removal must not depend on
              // `accepted` being 1.
              return PlayDeliveryAnswer{status, status == 200 ? R"({"accepted":1,"duplicates":0,"rejected":[]})" : ""};
            },
            PlayReporterSettings{"roomd-7", 500, 64 * 1024, 0.5, 30}) {}

  std::shared_ptr<PlayOutbox> outbox;
  std::vector<int> answers;  // what the backend answers, in turn; 200 once they run out
  std::vector<nlohmann::json> bodies;
  PlayReporter reporter;
};

TEST_F(PlayReporterTest, ABatchCarriesTheRecordsAsTheChannelDefinesThem) {
  const PlayRecord end = RoundEnd(3);
  const PlayRecord stay = Presence();
  outbox->Add(end);
  outbox->Add(stay);
  reporter.Poll(0);

  ASSERT_EQ(bodies.size(), 1u);
  // Both sides are parsed JSON, so key order and spacing don't matter, but the order of the
  // records in the array does.
  EXPECT_EQ(bodies[0], nlohmann::json::parse(R"({"source": "roomd-7", "records": [
      {"id": ")" + end.id + R"(", "kind": "round_end", "room": "Fun room", "game": "Murder", "round": 3,
       "players": ["7A1B", "C04D"], "at_ms": 1767225700003},
      {"id": ")" + stay.id + R"(", "kind": "presence", "room": "Fun room", "game": "Murder", "player": "7A1B",
       "start_ms": 1767225600000, "end_ms": 1767225630000}]})"));
  EXPECT_EQ(outbox->Size(), 0u);
}

TEST_F(PlayReporterTest, AFailedSendKeepsTheBatchAndRetriesWithADoublingPause) {
  outbox->Add(RoundEnd(1));
  // Ten answers other than 200, among them 0 and 401, and all must lead to a retry. The eleventh
  // attempt finds the list empty and gets 200.
  answers = {503, 0, 401, 500, 500, 500, 500, 500, 500, 500};
  // Attempts at 0, then after pauses of 0.5, 1, 2, 4, 8 and 16 s, and of 30 s from then on.
  std::vector<double> attempts;
  // Steps of 0.25 are exact in binary, so the attempt times can be compared without a tolerance.
  // The pauses add up as 0, 0.5, 1.5, 3.5 and so on to 31.5; the next doubling would be 32 s but
  // is capped at 30, which gives 61.5.
  for (double now = 0; now < 200 && outbox->Size() > 0; now += 0.25) {
    const std::size_t before = bodies.size();
    reporter.Poll(now);
    if (bodies.size() > before) attempts.push_back(now);
  }
  EXPECT_THAT(attempts, ElementsAre(0, 0.5, 1.5, 3.5, 7.5, 15.5, 31.5, 61.5, 91.5, 121.5, 151.5));
  EXPECT_EQ(outbox->Size(), 0u) << "the 200 at last removes the batch";
  for (const auto& body : bodies) EXPECT_EQ(body["records"].size(), 1u);
}

// The smallest round end there is: about a hundred bytes.
PlayRecord SmallRoundEnd(int round) {
  PlayRecord record = RoundEnd(round);
  record.room = "R";
  record.game = "M";
  record.players.clear();
  return record;
}

// A round end naming `players` players of 24 characters each.
PlayRecord CrowdedRoundEnd(int round, int players) {
  PlayRecord record = RoundEnd(round);
  // A name costs 27 bytes in JSON: 24 characters, two quotes and a comma. So 900 players take
  // about 24,300 bytes and 3000 about 81,000, against a limit of 65,536.
  record.players.assign(static_cast<std::size_t>(players), std::string(24, 'a'));
  return record;
}

std::vector<std::size_t> Sizes(const std::vector<nlohmann::json>& bodies) {
  std::vector<std::size_t> sizes;
  for (const auto& body : bodies) sizes.push_back(body["records"].size());
  return sizes;
}

TEST_F(PlayReporterTest, ManyRecordsGoInBatchesOfAtMostFiveHundred) {
  // At about a hundred bytes each, 500 records stay below 64 KiB, so here the record count closes
  // a batch and not its size.
  for (int i = 0; i < 1201; ++i) outbox->Add(SmallRoundEnd(i));
  answers = {200, 500};
  // One Poll goes on to the next batch after a 200 and stops at the first failure. It sends rounds
  // 0 to 499, fails with 500 to 999, and leaves 1201 - 500 = 701.
  reporter.Poll(0);
  EXPECT_EQ(outbox->Size(), 701u) << "the first batch is delivered, the second kept";
  // One second is past the first retry pause of 0.5 s, so this Poll may send again. It repeats the
  // failed 500 and then sends the last 201.
  reporter.Poll(1);
  EXPECT_EQ(outbox->Size(), 0u);
  EXPECT_THAT(Sizes(bodies), ElementsAre(500, 500, 500, 201));
  EXPECT_EQ(bodies[1]["records"][0]["round"], 500) << "the failed batch is sent again as it was";
  EXPECT_EQ(bodies[2]["records"][0]["round"], 500);
}

TEST_F(PlayReporterTest, ABatchClosesBefore64KiBAndARecordTooLargeForAnyIsDropped) {
  outbox->Add(CrowdedRoundEnd(1, 900));  // about 24 KiB each
  outbox->Add(CrowdedRoundEnd(2, 900));
  outbox->Add(CrowdedRoundEnd(3, 900));
  outbox->Add(CrowdedRoundEnd(4, 3000));  // about 80 KiB: no request can carry it
  outbox->Add(SmallRoundEnd(5));
  reporter.Poll(0);

  // Two crowded records make about 48 KiB and a third would pass 64 KiB, so round 3 starts a new
  // batch. The dropped round 4 lies between 3 and 5, and round 5 travels on its own although it
  // would have fitted beside 3.
  EXPECT_THAT(Sizes(bodies), ElementsAre(2, 1, 1)) << "records keep their order";
  for (const auto& body : bodies) EXPECT_LE(body.dump().size(), 64u * 1024u);
  EXPECT_EQ(bodies[1]["records"][0]["round"], 3);
  EXPECT_EQ(bodies[2]["records"][0]["round"], 5);
  EXPECT_EQ(outbox->Size(), 0u);
}

}  // namespace
}  // namespace tavro::roomd
