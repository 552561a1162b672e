// Rooms, properties, calls and the master client, seen through real clients
// talking to the service over the simulated network.
#include "cluster.h"

#include <fmt/format.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tavro::realtime::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAre;

// A view the tests use without instantiating anything. Calls buffered on it are not tied to an
// object, so they remain when their sender leaves.
constexpr int kSceneView = 1;

TEST(RoomFlowTest, OneSendersWritesAndCallsArriveInOrderEverywhereWriterIncluded) {
  // Jitter and loss on every link: order must come from the reliable channel.
  Cluster cluster({0.04, 0.03, 0.2}, 11);
  Device& a = cluster.Connected("A");
  Device& b = cluster.Connected("B");
  Device& c = cluster.Connected("C");
  cluster.Gather("R1", a, {&b, &c});
  for (Device* d : {&a, &b, &c}) {
    d->Listen(kSceneView, "Step");
    // Drops the lines from connecting and joining, so the whole log can be compared with the
    // expected list.
    d->recorder.lines.clear();
  }

  std::vector<std::string> expected;
  // The creator of the room, so this is actor 1.
  const int writer = a.client->LocalPlayer().actorNumber;
  for (int i = 0; i < 15; ++i) {  // 45 messages: within the per-peer burst allowance
    a.client->SetRoomProperty("Round", i);
    a.client->SetLocalPlayerProperty("Kills", i);
    // Others leaves out the writer, which is why the rpc lines are taken off its expected list
    // further down.
    a.client->Rpc(kSceneView, "Step", RpcTarget::Others, {i});
    expected.push_back(fmt::format("room Round={}", i));
    expected.push_back(fmt::format("player {} Kills={}", writer, i));
    expected.push_back(fmt::format("rpc Step [{}] from {}", i, writer));
    // Steps follow rounds 0, 4, 8 and 12, so rounds 1 to 4, for example, are queued before the
    // same step. The last two rounds go out in the run below.
    if (i % 4 == 0) cluster.Step();  // several frames' worth, some batched together
  }
  // With a fifth of the traffic lost, resends need this time to fill the gaps.
  cluster.RunFor(3.0);

  // Comparing complete logs catches a lost, doubled or swapped message alike.
  for (Device* receiver : {&b, &c}) EXPECT_THAT(receiver->recorder.lines, ElementsAreArray(expected)) << receiver->name;
  // The writer hears its own writes (not its own calls to the others).
  std::erase_if(expected, [](const std::string& line) { return line.starts_with("rpc"); });
  // 30 of the 45 lines are left: the writer's own property writes, in the order it made them.
  EXPECT_THAT(a.recorder.lines, ElementsAreArray(expected));
  EXPECT_EQ(b.client->CurrentRoom()->properties.at("Round"), protocol::PropertyValue(14));
}

TEST(RoomFlowTest, CallTargetsReachTheRightPlayersAndToAllRunsAtOnceOnTheSender) {
  Cluster cluster;
  Device& a = cluster.Connected("A");
  Device& b = cluster.Connected("B");
  Device& c = cluster.Connected("C");
  cluster.Gather("R1", a, {&b, &c});
  for (Device* d : {&a, &b, &c}) d->Listen(kSceneView, "Call");
  // The clock stands still until the next step, so each call made before RunFor is sent at this
  // same server time.
  const double sentAt = a.client->ServerTime();
  // A value no real send time takes here, so a call that did not arrive makes the last check fail.
  double receivedSentTime = -1;
  b.client->RegisterRpc(kSceneView, "Timed",
                        [&](const RpcArgs&, const RpcInfo& info) { receivedSentTime = info.sentServerTime; });

  a.client->Rpc(kSceneView, "Call", RpcTarget::All, {std::string("all")});
  // No step has run since the call, so this line can only come from running it locally.
  EXPECT_TRUE(a.recorder.Saw("rpc Call [\"all\"] from 1")) << "runs on the sender before any network round trip";
  // A created the room and is its master, so this call must reach A alone.
  b.client->Rpc(kSceneView, "Call", RpcTarget::MasterClient, {std::string("master")});
  // Actor 2 is B, which joined first after the owner.
  c.client->RpcToPlayer(kSceneView, "Call", 2, {std::string("to B")});
  // One argument of each kind, to show that type and value survive the trip. The glm quaternion
  // takes w first but is logged with w last, so (1, 0, 0, 0) reads (0, 0, 0, 1).
  a.client->Rpc(
      kSceneView, "Call", RpcTarget::Others,
      {1, 2.5f, true, std::vector<int>{4, 5}, glm::vec3(1, 2, 3), glm::quat(1, 0, 0, 0), protocol::PlayerRef{3}});
  a.client->Rpc(kSceneView, "Timed", RpcTarget::Others);
  cluster.RunFor(1.0);

  // A's own call comes first because it ran before any step; B's needed the network.
  EXPECT_THAT(a.recorder.Matching("rpc"), ElementsAre("rpc Call [\"all\"] from 1", "rpc Call [\"master\"] from 2"));
  // Calls of different senders may interleave; each sender's stay in order.
  EXPECT_THAT(b.recorder.Matching("rpc"),
              UnorderedElementsAre("rpc Call [\"all\"] from 1", "rpc Call [\"to B\"] from 3",
                                   "rpc Call [1, 2.5, true, [4, 5], (1, 2, 3), (0, 0, 0, 1), player 3] from 1"));
  EXPECT_EQ(b.recorder.Matching("rpc Call [\"all").size(), 1u);
  // Both calls come from A, so their order is fixed. If the first were missing, find would return
  // the end and the comparison would fail.
  EXPECT_LT(std::find(b.recorder.lines.begin(), b.recorder.lines.end(), "rpc Call [\"all\"] from 1"),
            std::find_if(b.recorder.lines.begin(), b.recorder.lines.end(),
                         [](const std::string& l) { return l.starts_with("rpc Call [1,"); }));
  // The "all" call and the one with mixed arguments. "Timed" leaves no line, since only B
  // registered a handler for it and that one does not log.
  EXPECT_EQ(c.recorder.Matching("rpc").size(), 2u);
  EXPECT_DOUBLE_EQ(receivedSentTime, sentAt) << "the call carries the server time at which it was sent";
}

TEST(RoomFlowTest, MasterIsHandedOverOnRequestAndToTheLowestActorWhenTheMasterLeaves) {
  Cluster cluster;
  Device& a = cluster.Connected("A");
  Device& b = cluster.Connected("B");
  Device& c = cluster.Connected("C");
  Device& d = cluster.Connected("D");
  cluster.Gather("R1", a, {&b, &c, &d});
  // The creator starts as master. The others are numbered in joining order: B is 2, C is 3 and D
  // is 4.
  ASSERT_TRUE(a.client->IsMasterClient());
  // The refusal is the return value itself, with no step needed.
  EXPECT_FALSE(b.client->SetMasterClient(3)) << "only the master hands the role over";

  ASSERT_TRUE(a.client->SetMasterClient(3));
  // Waits for the new master and for a bystander, since each learns of the change from its own
  // messages.
  cluster.RunUntil([&] { return c.client->IsMasterClient() && d.client->MasterClient()->actorNumber == 3; });
  // The old master hears of the switch as well, not only the players who stay behind it.
  for (Device* x : {&a, &b, &c, &d}) EXPECT_TRUE(x->recorder.Saw("master 3")) << x->name;

  c.client->LeaveRoom();  // the master leaves: actor 1 is the lowest left
  cluster.RunUntil([&] { return a.client->IsMasterClient() && b.client->MasterClient()->actorNumber == 1; });
  a.client->Disconnect();  // an abrupt end hands over too: actor 2 is next
  cluster.RunUntil([&] { return b.client->IsMasterClient() && d.client->MasterClient()->actorNumber == 2; });
  // D stays in the room throughout, so its log holds the complete chain of masters.
  EXPECT_THAT(d.recorder.Matching("master"), ElementsAre("master 3", "master 1", "master 2"));
  EXPECT_THAT(d.recorder.Matching("player left"), ElementsAre("player left 3 C", "player left 1 A"));
  const auto list = d.client->PlayerList();
  ASSERT_EQ(list.size(), 2u);
  // B and D are left, listed with the lower actor number first.
  EXPECT_EQ(list[0]->actorNumber, 2);
  EXPECT_TRUE(list[0]->isMasterClient);
  EXPECT_TRUE(list[1]->isLocal);
}

TEST(RoomFlowTest, BufferedCallsAndObjectsReachALateJoinerInOrderAndObjectsVanishWithTheirOwner) {
  Cluster cluster;
  Device& a = cluster.Connected("A");
  Device& b = cluster.Connected("B");
  cluster.Gather("R1", a, {&b});
  // The view id is returned at once, before the service has seen the object, so calls on it can
  // follow without waiting.
  const int aPlayer = a.client->Instantiate("Player", {}, glm::quat(1, 0, 0, 0), {7});
  a.client->Rpc(kSceneView, "EventProcessing", RpcTarget::AllBuffered, {1});
  const int bPlayer = b.client->Instantiate("Player", {}, glm::quat(1, 0, 0, 0));
  // Order holds per sender only. Letting the messages settle before the other device sends fixes
  // the order in which the service buffers them.
  cluster.RunFor(0.2);
  b.client->Rpc(bPlayer, "PhotonSetupPlayer", RpcTarget::AllBuffered, {std::string("Murderer")});
  cluster.RunFor(0.2);
  a.client->Rpc(kSceneView, "EventProcessing", RpcTarget::AllBuffered, {2});
  const int aBox = a.client->Instantiate("Box", {}, glm::quat(1, 0, 0, 0));
  a.client->Rpc(aBox, "Open", RpcTarget::AllBuffered);
  // Sent to those present and not stored, so the late joiner must not hear it.
  a.client->Rpc(kSceneView, "NotBuffered", RpcTarget::Others);
  cluster.RunFor(0.2);
  a.client->Destroy(aBox);  // its object and its buffered call go
  cluster.RunFor(0.2);

  Device& c = cluster.Connected("C");
  // Registered before the join, because the backlog arrives with it and needs its handlers in
  // place.
  for (const char* method : {"EventProcessing", "NotBuffered"}) c.Listen(kSceneView, method);
  // Replaces the hook from AddDevice, so these lines carry no owner or data. The listeners are
  // added inside the hook because the calls buffered for an object follow its creation directly.
  c.client->SetInstantiateHook([&c](const InstantiateInfo& info) {
    c.recorder.lines.push_back(fmt::format("instantiate {}#{}", info.templateName, info.viewId));
    c.Listen(info.viewId, "PhotonSetupPlayer");
    c.Listen(info.viewId, "Open");
    c.objects.push_back(std::to_string(info.viewId));
  });
  c.client->JoinRoom("R1");
  cluster.RunUntil([&] { return c.client->InRoom(); });
  cluster.RunFor(0.5);
  // The backlog mixes objects and calls in the order the service got them. The box, its "Open"
  // call and the unbuffered call leave no trace.
  EXPECT_THAT(c.recorder.lines,
              ElementsAre("connected", "joined", fmt::format("instantiate Player#{}", aPlayer),
                          "rpc EventProcessing [1] from 1", fmt::format("instantiate Player#{}", bPlayer),
                          "rpc PhotonSetupPlayer [\"Murderer\"] from 2", "rpc EventProcessing [2] from 1"));

  a.client->LeaveRoom();
  cluster.RunUntil([&] { return c.client->CurrentRoom()->PlayerCount() == 2; });
  cluster.RunFor(0.2);
  // Zero is what ViewOwner gives for a view that no longer exists.
  EXPECT_EQ(c.client->ViewOwner(aPlayer), 0) << "the owner's object is gone on the others";
  // B still has the hook from AddDevice, which logs the destruction.
  EXPECT_TRUE(b.recorder.Saw(fmt::format("destroy {}", aPlayer)));

  Device& d = cluster.Connected("D");
  d.Listen(kSceneView, "EventProcessing");
  d.client->JoinRoom("R1");
  cluster.RunUntil([&] { return d.client->InRoom(); });
  cluster.RunFor(0.5);
  // Only B's object is recreated; the 2 in brackets is its owner's actor number. D keeps the
  // default hooks, so objects is filled for it.
  EXPECT_THAT(d.objects, ElementsAre(fmt::format("Player#{}(2)", bPlayer)));
  EXPECT_THAT(d.recorder.Matching("rpc EventProcessing"),
              ElementsAre("rpc EventProcessing [1] from 1", "rpc EventProcessing [2] from 1"))
      << "what A buffered on the scene's own view stays after A left";
}

TEST(RoomFlowTest, PausedQueueHoldsEverythingThenResumesInOrder) {
  Cluster cluster({0.02, 0.01, 0.0}, 5);
  Device& a = cluster.Connected("A");
  Device& b = cluster.Connected("B");
  cluster.Gather("R1", a, {&b});
  b.Listen(kSceneView, "Go");
  b.recorder.lines.clear();
  int created = 0;
  // Replaces the logging hook, so an instantiation raises the counter and adds no line to the log
  // compared below.
  b.client->SetInstantiateHook([&](const InstantiateInfo&) { ++created; });

  // Must come before A sends, so that nothing is dispatched early.
  b.client->SetMessageQueueRunning(false);
  a.client->SetRoomProperty("RoundState", std::string("BeforeRound"));
  a.client->Rpc(kSceneView, "Go", RpcTarget::All, {1});
  a.client->Instantiate("Player", {}, glm::quat(1, 0, 0, 0));
  a.client->SetRoomProperty("RoundState", std::string("StartRound"));
  a.client->Rpc(kSceneView, "Go", RpcTarget::All, {2});
  // Far longer than the 20 ms link needs, so what stays silent is held back by the queue and not
  // still on its way.
  cluster.RunFor(2.0);
  EXPECT_TRUE(b.recorder.lines.empty());
  EXPECT_EQ(created, 0);
  EXPECT_EQ(b.client->CurrentRoom()->properties.count("RoundState"), 0u) << "the table changes only on dispatch";

  b.client->SetMessageQueueRunning(true);
  // One step is enough, because the backlog has arrived and is dispatched in a single pass.
  cluster.Step();
  // Four of the five messages show here in sending order; the fifth, the instantiation between the
  // calls, is counted below.
  EXPECT_THAT(b.recorder.lines, ElementsAre("room RoundState=\"BeforeRound\"", "rpc Go [1] from 1",
                                            "room RoundState=\"StartRound\"", "rpc Go [2] from 1"));
  EXPECT_EQ(created, 1);
}

TEST(RoomFlowTest, PausingOnJoinHoldsTheBufferedBacklogUntilTheSceneIsReady) {
  Cluster cluster;
  Device& a = cluster.Connected("A");
  cluster.Gather("R1", a, {});
  a.client->Rpc(kSceneView, "EventProcessing", RpcTarget::AllBuffered, {5});
  cluster.RunFor(0.2);

  Device& b = cluster.Connected("B");
  // Pausing inside the callback stops dispatch right behind the join. Pausing after the wait below
  // could be too late, as the same step might already have delivered the buffered call.
  b.recorder.onJoinedRoom = [&b] { b.client->SetMessageQueueRunning(false); };  // the map starts loading
  b.client->JoinRoom("R1");
  cluster.RunUntil([&] { return b.client->InRoom(); });
  // Gives the buffered call time to arrive and wait in the paused queue.
  cluster.RunFor(1.0);
  b.Listen(kSceneView, "EventProcessing");  // the scene's handler exists only now
  EXPECT_TRUE(b.recorder.Matching("rpc").empty());
  b.client->SetMessageQueueRunning(true);
  cluster.Step();
  EXPECT_THAT(b.recorder.Matching("rpc"), ElementsAre("rpc EventProcessing [5] from 1"));
}

TEST(RoomFlowTest, ADeviceThatDisconnectsInAHandlerHearsNoMoreAndReconnectsCleanly) {
  Cluster cluster;
  Device& a = cluster.Connected("A");
  Device& b = cluster.Connected("B");
  cluster.Gather("R1", a, {&b});
  std::vector<int> seen;
  b.client->RegisterRpc(kSceneView, "Go", [&](const RpcArgs& args, const RpcInfo&) {
    seen.push_back(std::get<int>(args.at(0)));
    // Only the first call closes the connection, so the later one after the reconnect is just
    // recorded.
    if (seen.size() == 1) b.client->Disconnect();
  });
  // No step runs between the three calls, so the second and third can already be waiting when the
  // first one's handler disconnects.
  for (int i = 1; i <= 3; ++i) a.client->Rpc(kSceneView, "Go", RpcTarget::Others, {i});
  cluster.RunUntil([&] { return b.recorder.disconnected.has_value(); });
  // Extra time in which a stray second or third call would show up.
  cluster.RunFor(0.5);
  EXPECT_EQ(seen, std::vector<int>{1}) << "the calls that arrived with the first belong to the closed connection";
  EXPECT_EQ(b.recorder.disconnected, DisconnectCause::DisconnectByClientLogic);

  ASSERT_TRUE(b.client->Connect());
  cluster.RunUntil([&] { return b.client->IsConnectedAndReady(); });
  b.client->JoinRoom("R1");
  cluster.RunUntil([&] { return b.client->InRoom(); });
  a.client->Rpc(kSceneView, "Go", RpcTarget::Others, {4});
  // The handler was registered on the old connection and is not registered again, so this also
  // shows that it survives a reconnect.
  cluster.RunUntil([&] { return seen.size() == 2; });
  EXPECT_EQ(seen, (std::vector<int>{1, 4}));
}

TEST(RoomFlowTest, JoinFailsWithTheReasonAndDuplicateNamesAreRefused) {
  Cluster cluster;
  Device& owner = cluster.Connected("Owner");
  Device& other = cluster.Connected("Other");
  Device& joiner = cluster.Connected("Joiner");
  RoomOptions single;
  // The owner alone fills the room.
  single.maxPlayers = 1;
  cluster.Gather("Full", owner, {}, single);
  ASSERT_TRUE(other.client->CreateRoom("Closed", {}));
  cluster.RunUntil([&] { return other.client->InRoom(); });
  other.client->SetRoomOpen(false);
  // Lets the service learn that the room is closed before the joiner tries it.
  cluster.RunFor(0.2);

  const struct {
    const char* room;
    const char* expected;
  } cases[] = {
      {"Full", "join failed 32765 Game full"},
      {"Closed", "join failed 32764 Game closed"},
      {"Nowhere", "join failed 32758 Game does not exist"},
  };
  for (const auto& c : cases) {
    // True says only that the request was made; the refusal comes later through the callback.
    ASSERT_TRUE(joiner.client->JoinRoom(c.room));
    // Each failed attempt brings the joiner back to this state, so the next case can use the same
    // connection.
    cluster.RunUntil([&] { return joiner.client->State() == ClientState::ConnectedToMaster; });
    EXPECT_EQ(joiner.recorder.lines.back(), c.expected) << c.room;
    EXPECT_FALSE(joiner.client->InRoom());
  }
  // The owner's room still holds the name. The room being full plays no part, since this is a
  // create and not a join.
  ASSERT_TRUE(joiner.client->CreateRoom("Full", {}));
  cluster.RunUntil([&] { return joiner.client->State() == ClientState::ConnectedToMaster; });
  EXPECT_EQ(joiner.recorder.lines.back(), "create failed 32766 A room with that name already exists");
}

TEST(RoomFlowTest, PropertiesSetOutsideARoomTravelIntoTheNextRoomAndLeavingResetsTheRoomView) {
  Cluster cluster;
  Device& a = cluster.Connected("A");
  Device& b = cluster.Connected("B");
  // Set while A is connected but in no room, so it has to travel along when A creates one.
  a.client->SetLocalPlayerProperty("PlayFabId", std::string("A-id"));
  RoomOptions options;
  options.properties = {{"MapName", std::string("Manor")}, {"GameMode", std::string("Murder")}};
  cluster.Gather("R1", a, {&b}, options);
  // Actor 1 is A. The pointer belongs to B's view of the room and is used only until B leaves.
  const Player* seenByB = b.client->GetPlayer(1);
  ASSERT_NE(seenByB, nullptr);
  EXPECT_EQ(seenByB->Get<std::string>("PlayFabId"), "A-id");
  EXPECT_EQ(seenByB->nickName, "A");
  EXPECT_EQ(b.client->CurrentRoom()->properties.at("MapName"), protocol::PropertyValue(std::string("Manor")));

  b.client->LeaveRoom();
  cluster.RunUntil([&] { return b.client->State() == ClientState::ConnectedToMaster; });
  // Outside a room there is no room object, so callers have to test this pointer before using it.
  EXPECT_EQ(b.client->CurrentRoom(), nullptr);
  EXPECT_TRUE(b.client->PlayerList().empty());
  EXPECT_THAT(b.recorder.Matching("left room"), ElementsAre("left room"));
  // B's state changes on its own side; A learns of the departure through the service and needs
  // these steps.
  cluster.RunFor(0.2);
  EXPECT_TRUE(a.recorder.Saw("player left 2 B"));
}

}  // namespace
}  // namespace tavro::realtime::testing

namespace tavro::realtime::testing {
namespace {

// Counts room-property notices and can drop its own subscription while one is delivered.
struct CountingListener final : RealtimeCallbacks {
  // Held by the listener itself, so destroying the listener also ends its subscription.
  engine::Subscription subscription;
  int notices = 0;
  bool leaveOnNotice = false;
  void OnRoomPropertiesUpdate(const PropertyTable&) override {
    ++notices;
    // Ends the subscription while the client is still going through its listeners, so delivery has
    // to cope with that list changing under it.
    if (leaveOnNotice) subscription.Reset();
  }
};

TEST(RoomFlowTest, ListenersHearNoticesOnlyWhileTheirSubscriptionLives) {
  Cluster cluster({0.02, 0.0, 0.0}, 3);
  Device& a = cluster.Connected("A");
  Device& b = cluster.Connected("B");
  cluster.Gather("R1", a, {&b});
  // One property write gives each live listener one notice, so the counts below equal the rounds a
  // listener heard.
  const auto writeAndSettle = [&](int round) {
    a.client->SetRoomProperty("Round", round);
    cluster.RunFor(0.5);
  };

  CountingListener kept, dropped, leaving;
  kept.subscription = b.client->AddCallbackTarget(kept);
  dropped.subscription = b.client->AddCallbackTarget(dropped);
  leaving.subscription = b.client->AddCallbackTarget(leaving);
  leaving.leaveOnNotice = true;
  // All three hear this round, and leaving drops out while it is being delivered.
  writeAndSettle(1);
  dropped.subscription.Reset();
  // Only kept is still subscribed among the three, so it ends at 2 and the others stay at 1.
  writeAndSettle(2);
  EXPECT_EQ(kept.notices, 2);
  EXPECT_EQ(dropped.notices, 1);
  EXPECT_EQ(leaving.notices, 1);  // it left inside the first notice; the others still heard it
  // The device's own recorder is a separate subscription and is not affected by the others
  // leaving.
  EXPECT_TRUE(b.recorder.Saw("room Round=2"));

  // A subscription may outlive the client it came from.
  CountingListener orphan;
  {
    // The factory yields no transport, which is enough here because this client is not connected.
    RealtimeClient lone([] { return std::unique_ptr<ClientTransport>(); });
    orphan.subscription = lone.AddCallbackTarget(orphan);
    EXPECT_TRUE(orphan.subscription.IsActive());
  }
  // Destroying the client ended the subscription from its side, so orphan holds one that is no
  // longer active when it goes out of scope.
  EXPECT_FALSE(orphan.subscription.IsActive());
}

}  // namespace
}  // namespace tavro::realtime::testing
