// Lobby, version segregation, friends, identity and the shared clock, seen
// through real clients over the simulated network.
#include "cluster.h"

#include <fmt/format.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace tavro::realtime::testing {
namespace {

using ::testing::ElementsAre;

// The lobby's last word on each room: "name open" / "name closed" / "name removed".
std::string Describe(const RoomInfo& room) {
  // A removed room is told by name alone; a listed one adds players over maximum, as in "R1 open
  // 2/4".
  if (room.removedFromList) return room.name + " removed";
  return fmt::format("{} {} {}/{}", room.name, room.isOpen ? "open" : "closed", room.playerCount, room.maxPlayers);
}

std::vector<std::string> Deltas(const Recorder& recorder) {
  std::vector<std::string> out;
  // Flattening keeps the order but drops the batch borders, so two rooms in one update read like
  // two updates.
  for (const auto& update : recorder.roomListUpdates) {
    for (const auto& room : update) out.push_back(Describe(room));
  }
  return out;
}

TEST(LobbyTest, RoomListDeltasDropClosedInvisibleAndEndedRoomsAndReAddReopenedOnes) {
  Cluster cluster;
  Device& watcher = cluster.Connected("Watcher");
  Device& host = cluster.Connected("Host");
  Device& guest = cluster.Connected("Guest");
  watcher.client->JoinLobby();
  // The watcher must be in the lobby before the room exists, or its first delta would not be the
  // creation.
  cluster.RunUntil([&] { return watcher.client->InLobby(); });

  RoomOptions options;
  options.maxPlayers = 4;
  // Both are room properties, but only MapName is also named for the lobby, so Pass must stay out
  // of the listing.
  options.properties = {{"MapName", std::string("Manor")}, {"Pass", std::string("secret")}};
  options.lobbyProperties = {"MapName"};
  cluster.Gather("R1", host, {&guest}, options);
  // Gather waits only for the members of the room; this gives the lobby's update time to reach the
  // watcher.
  cluster.RunFor(0.3);
  ASSERT_FALSE(watcher.recorder.roomListUpdates.empty());
  // The latest word on R1. The reference is used only before the next change, because later
  // updates may move the vector's contents.
  const RoomInfo& listed = watcher.recorder.roomListUpdates.back().back();
  EXPECT_EQ(listed.properties.count("MapName"), 1u);
  EXPECT_EQ(listed.properties.count("Pass"), 0u) << "only lobby-exposed properties are listed";

  const std::vector<std::function<void()>> changes = {
      [&] { host.client->SetRoomOpen(false); },    [&] { host.client->SetRoomOpen(true); },
      [&] { host.client->SetRoomVisible(false); }, [&] { host.client->SetRoomVisible(true); },
      [&] { guest.client->LeaveRoom(); },          [&] { host.client->LeaveRoom(); },
  };
  // The pause after each change lets its delta arrive before the next one, so the expected list
  // can be read change by change.
  for (const auto& change : changes) {
    change();
    cluster.RunFor(0.3);
  }
  // The first two entries are the creation and the guest's join. The other six follow the changes
  // in turn: closed, reopened, hidden, shown again, guest gone, host gone. A closed room stays
  // listed as closed, while a hidden or ended one is reported as removed.
  EXPECT_THAT(Deltas(watcher.recorder), ElementsAre("R1 open 1/4", "R1 open 2/4", "R1 closed 2/4", "R1 open 2/4",
                                                    "R1 removed", "R1 open 2/4", "R1 open 1/4", "R1 removed"));
  EXPECT_EQ(watcher.client->CountOfRooms(), 0);
  // Watcher, Host and Guest are still connected; leaving a room does not take them out of this
  // count.
  EXPECT_EQ(watcher.client->CountOfPlayers(), 3);

  // A newcomer to the lobby gets the rooms that exist, not the history.
  host.client->CreateRoom("R2", options);
  cluster.RunUntil([&] { return host.client->InRoom(); });
  Device& late = cluster.Connected("Late");
  late.client->JoinLobby();
  cluster.RunFor(0.3);
  EXPECT_THAT(Deltas(late.recorder), ElementsAre("R2 open 1/4"));
  EXPECT_EQ(late.client->CountOfRooms(), 1);
}

TEST(LobbyTest, DifferentVersionsNeverMeet) {
  Cluster cluster;
  Device& old = cluster.Connected("Old", "v1.4");
  Device& current = cluster.Connected("New", "v1.5");
  old.client->JoinLobby();
  cluster.Gather("R1", current, {});
  cluster.RunFor(0.3);
  // R1 exists by now, but only under v1.5, so the v1.4 lobby hears nothing and counts just its own
  // player.
  EXPECT_TRUE(old.recorder.roomListUpdates.empty());
  EXPECT_EQ(old.client->CountOfPlayers(), 1);

  old.client->JoinRoom("R1");
  // A refused join ends in this state, so waiting for InRoom would only time out.
  cluster.RunUntil([&] { return old.client->State() == ClientState::ConnectedToMaster; });
  EXPECT_EQ(old.recorder.lines.back(), "join failed 32758 Game does not exist");
  old.client->CreateRoom("R1", {});  // the same name is free in the other version
  cluster.RunUntil([&] { return old.client->InRoom(); });
  // One player shows that this is a new room; had Old entered the other R1, there would be two.
  EXPECT_EQ(old.client->CurrentRoom()->PlayerCount(), 1);

  current.client->FindFriends({"Old"});
  cluster.RunFor(0.3);
  // Old is connected and in a room, yet across versions it looks the same as a user who is
  // offline.
  EXPECT_TRUE(current.recorder.Saw("friend Old online=false inRoom=false room="));
}

TEST(LobbyTest, FriendPresenceTellsOnlineInRoomAndRoomName) {
  Cluster cluster;
  Device& me = cluster.Connected("Me");
  Device& idle = cluster.Connected("Idle");
  Device& playing = cluster.Connected("Playing");
  (void)idle;
  cluster.Gather("Arena", playing, {});
  // One id for each case: in a room, connected without a room, and not connected at all. The
  // answers are expected in the order asked.
  me.client->FindFriends({"Playing", "Idle", "Gone"});
  cluster.RunFor(0.3);
  EXPECT_THAT(me.recorder.Matching("friend"),
              ElementsAre("friend Playing online=true inRoom=true room=Arena",
                          "friend Idle online=true inRoom=false room=", "friend Gone online=false inRoom=false room="));
}

TEST(IdentityTest, TicketDecidesTheNameAndBadTicketsAreRefused) {
  Cluster cluster;
  // The nick name the device claims is ignored: the ticket's display name counts.
  Device& honest = cluster.AddDevice("Claimed");
  // Replaces the ticket AddDevice made for "Claimed", and has to happen before Connect.
  honest.client->SetTicket(cluster.TicketFor("RealName"));
  honest.client->Connect();
  cluster.RunUntil([&] { return honest.client->IsConnectedAndReady(); });
  EXPECT_EQ(honest.client->NickName(), "RealName");
  // The user id also becomes the display name, not the "id-RealName" that TicketFor puts in the
  // ticket's first field.
  EXPECT_EQ(honest.client->UserId(), "RealName");

  // A different seed gives a different key pair, so this signature does not match the public key
  // the service holds.
  const auto forger = protocol::TicketKeyPairFromSeed(protocol::TicketSeed{9});
  std::string tampered = cluster.TicketFor("Victim");
  // The replacement depends on the present character, so the ticket is sure to change: an 'A'
  // becomes 'B', anything else 'A'.
  tampered[3] = tampered[3] == 'A' ? 'B' : 'A';
  // The forged and tampered tickets still have an hour to run, so expiry cannot be what refuses
  // them; the expired one is properly signed but ended one second ago.
  const struct {
    const char* what;
    std::string ticket;
  } cases[] = {
      {"forged", protocol::SignTicket({"x", "Victim", Cluster::kUnixNow + 3600}, forger.secretKey)},
      {"expired", cluster.TicketFor("Victim", Cluster::kUnixNow - 1)},
      {"tampered", tampered},
      {"missing", ""},
  };
  for (const auto& c : cases) {
    // A new device per case starts with an empty disconnect cause, so the wait below cannot be met
    // by an earlier refusal.
    Device& device = cluster.AddDevice(std::string("Victim-") + c.what);
    device.client->SetTicket(c.ticket);
    device.client->Connect();
    cluster.RunUntil([&] { return device.recorder.disconnected.has_value(); });
    EXPECT_EQ(device.recorder.disconnected, DisconnectCause::InvalidAuthentication) << c.what;
    EXPECT_FALSE(device.recorder.Saw("connected")) << c.what;
  }
  // One for each case; the honest device adds none.
  EXPECT_EQ(cluster.Service().Stats().refusedTickets, 4u);
}

TEST(ClockTest, ServerTimeAgreesAcrossDevicesWithinTheLatency) {
  const protocol::LinkConditions link{0.08, 0.02, 0.05};
  Cluster cluster(link, 21);
  Device& a = cluster.Connected("A");
  cluster.RunFor(1.3);  // devices connect at different moments
  Device& b = cluster.Connected("B");
  cluster.RunFor(5.0);
  const double service = cluster.Service().Now();
  for (Device* d : {&a, &b}) {
    // Taking the received time as it stands would leave a client about 80 ms behind, so passing
    // needs a correction for the travel time.
    EXPECT_LT(std::abs(d->client->ServerTime() - service), link.latency) << d->name;
    // Both ways over the link, plus up to a frame of waiting at each end and the odd resend.
    EXPECT_GE(d->client->RoundTripTime(), 2 * link.latency * 1000) << d->name;
    // With these numbers the round trip must lie between 160 ms and about 267 ms: 2 * (80 + 20)
    // plus four frames of 16.7 ms.
    EXPECT_LE(d->client->RoundTripTime(), (2 * (link.latency + link.jitter) + 4 * Cluster::kStep) * 1000) << d->name;
  }
  // Stricter than the two checks above, which alone would allow the devices to be almost 160 ms
  // apart.
  EXPECT_LT(std::abs(a.client->ServerTime() - b.client->ServerTime()), link.latency);
}

TEST(ConnectionTest, LostLinkIsReportedAndReconnectWorks) {
  Cluster cluster;
  Device& a = cluster.Connected("A");
  Device& b = cluster.Connected("B");
  cluster.Gather("R1", a, {&b});
  auto& transport = cluster.Network();
  // Pull the cable: every connection of B's endpoint is cut.
  for (int connection = 0; connection < 16; ++connection) {
    try {
      // The test does not know B's connection numbers, so it tries the first 16. A number for
      // which PeerOf throws is skipped.
      if (transport.PeerOf(connection, b.endpoint) >= 0) transport.Sever(connection);
    } catch (const std::exception&) {
    }
  }
  cluster.RunUntil([&] { return b.recorder.disconnected.has_value(); });
  EXPECT_EQ(b.recorder.disconnected, DisconnectCause::ConnectionLost);
  EXPECT_FALSE(b.client->InRoom());
  // The service has to drop B as well, otherwise the rejoin below would meet B's old place in the
  // room.
  cluster.RunUntil([&] { return a.client->CurrentRoom()->PlayerCount() == 1; });

  ASSERT_TRUE(b.client->Reconnect());
  cluster.RunUntil([&] { return b.client->IsConnectedAndReady(); });
  // Reconnect only restores the connection; the room has to be joined again.
  b.client->JoinRoom("R1");
  cluster.RunUntil([&] { return b.client->InRoom(); });
  // A was 1 and B was 2, so B's second entry gets 3.
  EXPECT_EQ(b.client->LocalPlayer().actorNumber, 3) << "actor numbers are not reused";
}

TEST(ConnectionTest, BackgroundKeepsTheConnectionOnlyForTheKeepAlive) {
  Cluster cluster;
  Device& a = cluster.Connected("A");
  Device& b = cluster.Connected("B");
  cluster.Gather("R1", a, {&b});
  a.client->SetKeepAliveInBackground(80.0);
  b.client->SetKeepAliveInBackground(80.0);

  // B comes back in time: the clock starts afresh at the next background.
  b.client->SetInBackground(true);
  cluster.RunFor(79.0);
  b.client->SetInBackground(false);
  // No step runs between the two calls, so returning to the foreground must reset the timer at
  // once. B then spends 158 s in the background in total, but never 80 s in a row.
  b.client->SetInBackground(true);
  cluster.RunFor(79.0);
  EXPECT_TRUE(b.client->InRoom());
  // Back to the foreground, so that B's own timer cannot fire during A's part.
  b.client->SetInBackground(false);

  a.client->SetInBackground(true);
  cluster.RunFor(79.5);
  EXPECT_TRUE(a.client->InRoom()) << "still inside the keep-alive";
  // Brings A to 80.5 s, just past the limit of 80 s.
  cluster.RunFor(1.0);
  EXPECT_EQ(a.recorder.disconnected, DisconnectCause::BackgroundTimeout);
  EXPECT_FALSE(a.client->IsConnected());
  // The timeout also takes A out of the room for the others, while B's connection lives on.
  cluster.RunUntil([&] { return b.client->CurrentRoom()->PlayerCount() == 1; });
  EXPECT_FALSE(b.recorder.disconnected.has_value());
}

}  // namespace
}  // namespace tavro::realtime::testing
