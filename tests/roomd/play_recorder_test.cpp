// What the room service records of play: round ends written by a room's
// master and the stretches of each player's stay, with the backend player ids
// of the verified tickets.
#include "services/roomd/play_recorder.h"

#include "protocol/codec.h"
#include "protocol/session_ticket.h"
#include "services/roomd/room_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavro::roomd {
namespace {

using namespace protocol;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Start of the test clock in milliseconds. Expected times are written as offsets from it.
constexpr std::int64_t kStartMs = 1'767'225'600'000;

// Discards what the service sends, since these tests look at the records and not at the traffic.
struct NullPeers final : PeerSink {
  void Send(PeerId, Channel, const Packet&) override {}
  void Close(PeerId) override {}
};

// Keeps records in the order they arrive. With `failing` set, Add throws before storing, so a
// failed record leaves no trace here.
struct KeptRecords final : PlayRecordSink {
  std::vector<PlayRecord> records;
  bool failing = false;  // as a full disk would
  void Add(const PlayRecord& record) override {
    if (failing) throw std::runtime_error("disk I/O error");
    records.push_back(record);
  }

  std::vector<PlayRecord> OfKind(PlayRecord::Kind kind) const {
    std::vector<PlayRecord> out;
    for (const auto& record : records) {
      if (record.kind == kind) out.push_back(record);
    }
    return out;
  }
};

// Both clocks given to the service read `nowMs`, so moving that one value moves seconds and
// milliseconds together. `nowMs`, `kept` and `peers` are declared before `service`, so they
// outlive it.
class PlayRecorderTest : public ::testing::Test {
 protected:
  PlayRecorderTest() : keys_(TicketKeyPairFromSeed(TicketSeed{7})) {
    RoomServiceSettings settings;
    settings.ticketKey = keys_.publicKey;
    settings.unixNow = [this] { return nowMs / 1000; };
    settings.unixMillis = [this] { return nowMs; };
    settings.playRecords = kept;
    service = std::make_unique<RoomService>(settings, peers);
  }

  // Connects `name` with a ticket for the backend player "id-<name>".
  PeerId Connect(const std::string& name) {
    const PeerId peer = nextPeer++;
    service->OnConnect(peer);
    // The ticket runs out an hour after the current test time. Its player id differs from the
    // display name, so a record holding the wrong one of the two is noticed.
    const std::string ticket = SignTicket(SessionTicket{"id-" + name, name, nowMs / 1000 + 3600}, keys_.secretKey);
    Send(peer, Hello{ticket, name, name, "v1"});
    return peer;
  }

  // The GameMode property becomes the `game` of the records. Passing an empty table makes a room
  // without a mode. The creator is the room's master.
  PeerId Create(const std::string& name, PropertyTable properties = {{"GameMode", std::string("Murder")}}) {
    const PeerId peer = Connect(name);
    Send(peer, CreateRoom{"R", 0, true, true, std::move(properties), {}, {}, ""});
    return peer;
  }

  // Room "R" must already exist, so call Create first.
  PeerId Join(const std::string& name) {
    const PeerId peer = Connect(name);
    Send(peer, JoinRoom{"R", {}, ""});
    return peer;
  }

  void Write(PeerId peer, const std::string& key, PropertyValue value) {
    Send(peer, RoomPropertyChange{0, key, std::move(value)});
  }

  // Messages go in as encoded bytes, so the service decodes them as it would those of a real
  // client.
  void Send(PeerId peer, const Message& message) {
    const Bytes bytes = Encode(message);
    service->OnMessage(peer, Channel::Reliable, bytes);
  }

  // Moves the wall clock on and lets the service work.
  void After(double seconds) {
    // Tick receives the seconds since the start, not the step. After(10) followed by After(20)
    // ticks at 10 and then 30, in line with the wall clock.
    nowMs += static_cast<std::int64_t>(seconds * 1000);
    service->Tick(static_cast<double>(nowMs - kStartMs) / 1000.0);
  }

  std::int64_t nowMs = kStartMs;
  std::shared_ptr<KeptRecords> kept = std::make_shared<KeptRecords>();
  NullPeers peers;
  std::unique_ptr<RoomService> service;
  PeerId nextPeer = 1;

 private:
  TicketKeyPair keys_;
};

TEST_F(PlayRecorderTest, ARoundEndIsTheMastersChangeToEndRound) {
  const PeerId master = Create("Ann");
  const PeerId other = Join("Bob");
  Write(master, "Round", 2);
  Write(other, "RoundState", std::string("EndRound"));   // not the master: dropped
  Write(master, "RoundState", std::string("EndRound"));  // from none: a round end
  Write(master, "RoundState", std::string("EndRound"));  // no change
  Write(master, "RoundState", 7);                        // not the text
  Write(master, "Round", 3);
  Write(master, "RoundState", std::string("BeforeRound"));
  After(5);
  Write(master, "RoundState", std::string("EndRound"));  // a change again

  const auto ends = kept->OfKind(PlayRecord::Kind::RoundEnd);
  // Of the four attempts to write "EndRound", Bob's is dropped and Ann's immediate repeat changes
  // nothing. The last one counts because "BeforeRound" came in between.
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0].room, "R");
  EXPECT_EQ(ends[0].game, "Murder");
  EXPECT_EQ(ends[0].round, 2);
  EXPECT_THAT(ends[0].players, ElementsAre("id-Ann", "id-Bob")) << "backend ids, not display names";
  EXPECT_EQ(ends[0].atMs, kStartMs);
  EXPECT_EQ(ends[1].round, 3);
  EXPECT_EQ(ends[1].atMs, kStartMs + 5000);
  EXPECT_NE(ends[0].id, ends[1].id);
  EXPECT_THAT(ends[0].id, ::testing::MatchesRegex("[0-9a-f]{32}"));
}

TEST_F(PlayRecorderTest, ARoundEndNamesOnlyThePlayersStillThere) {
  const PeerId master = Create("Ann");
  Join("Bob");
  const PeerId leaver = Join("Cid");
  const PeerId lost = Join("Dee");
  // Cid leaves by message and Dee by a lost connection; both ways must take the player off the
  // list before the round ends.
  Send(leaver, LeaveRoom{});
  service->OnDisconnect(lost, CloseCause::Lost);
  Write(master, "RoundState", std::string("EndRound"));

  const auto ends = kept->OfKind(PlayRecord::Kind::RoundEnd);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_THAT(ends[0].players, ElementsAre("id-Ann", "id-Bob"));
}

TEST_F(PlayRecorderTest, ARoomWithoutAGameModeRecordsNothing) {
  const PeerId master = Create("Ann", {});
  Join("Bob");
  // Forty seconds is longer than a 30-second stretch, so a presence record would have been due
  // here if the room had a mode.
  After(40);
  Write(master, "RoundState", std::string("EndRound"));
  Send(master, LeaveRoom{});
  EXPECT_THAT(kept->records, IsEmpty());
}

TEST_F(PlayRecorderTest, AStayIsRecordedInStretchesUntilThePlayerLeaves) {
  const PeerId master = Create("Ann");
  After(10);
  const PeerId bob = Join("Bob");
  After(20);  // Ann's first stretch is whole at 30 s
  After(15);  // Bob's at 40 s
  Send(bob, LeaveRoom{});
  After(5);
  service->OnDisconnect(master, CloseCause::Lost);  // the room closes with its last player

  std::vector<std::string> stretches;
  for (const auto& record : kept->OfKind(PlayRecord::Kind::Presence)) {
    EXPECT_EQ(record.game, "Murder");
    stretches.push_back(record.player + " " + std::to_string((record.startMs - kStartMs) / 1000) + "-" +
                        std::to_string((record.endMs - kStartMs) / 1000));
  }
  // Ticks fall at 10, 30 and 45 s. Ann's stretch is closed at 30. Bob's is whole at 40, but the
  // next tick comes at 45, so it reads 10-45. He leaves in that same moment, and no empty stretch
  // follows. Ann's remainder, 30-50, is written when her connection is lost.
  EXPECT_THAT(stretches, ElementsAre("id-Ann 0-30", "id-Bob 10-45", "id-Ann 30-50"));
}

TEST_F(PlayRecorderTest, AChangedGameModeEndsTheStaysOfTheOldOne) {
  const PeerId master = Create("Ann");
  After(12);
  // The change of mode closes the running stretch at 12 s under the old name and opens another
  // under the new one, so no record spans two modes.
  Write(master, "GameMode", std::string("DeathMatch"));
  After(3);
  Send(master, LeaveRoom{});

  const auto stays = kept->OfKind(PlayRecord::Kind::Presence);
  ASSERT_EQ(stays.size(), 2u);
  EXPECT_EQ(stays[0].game, "Murder");
  EXPECT_EQ(stays[0].endMs - stays[0].startMs, 12'000);
  EXPECT_EQ(stays[1].game, "DeathMatch");
  EXPECT_EQ(stays[1].endMs - stays[1].startMs, 3'000);
}

TEST_F(PlayRecorderTest, ARecordThatCannotBeKeptCostsOnlyThatRecord) {
  kept->failing = true;
  const PeerId master = Create("Ann");
  const PeerId bob = Join("Bob");
  Write(master, "RoundState", std::string("EndRound"));
  After(31);
  Send(master, LeaveRoom{});
  // The sink threw for the round end and the stays, yet ticking and leaving still worked: Ann is
  // out and Bob remains.
  EXPECT_EQ(service->PlayersInRooms(), 1u);

  kept->failing = false;
  // The room's table already holds "EndRound", although its record failed. Another value has to be
  // written first, or the next "EndRound" would be no change and give no record.
  Write(bob, "RoundState", std::string("BeforeRound"));  // Bob is the master now
  Write(bob, "RoundState", std::string("EndRound"));
  const auto ends = kept->OfKind(PlayRecord::Kind::RoundEnd);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_THAT(ends[0].players, ElementsAre("id-Bob"));
}

}  // namespace
}  // namespace tavro::roomd
