// A real tavro-roomd process on loopback, with two clients over ENet.
#include "tests/roomd/roomd_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

namespace tavro::realtime {
namespace {

using roomd_test::FreeUdpPort;
using roomd_test::Notes;
using roomd_test::RoomdClients;
using roomd_test::RoomdProcess;

// Follows one process through a whole session: sign-in, a refused ticket, a refused room name,
// ordered traffic, and the end of the room once its players leave.
TEST(EnetLoopbackTest, TwoClientsMeetThroughARealRoomdProcess) {
  const auto keys = protocol::TicketKeyPairFromSeed(protocol::TicketSeed{3});
  // The process ID in the name keeps test runs at the same time from overwriting each other's key.
  const auto keyFile = std::filesystem::temp_directory_path() / ("roomd-key-" + std::to_string(::getpid()));
  // The temporary stream closes at the end of this statement, so the key is on disk before the
  // service is started.
  std::ofstream(keyFile) << protocol::EncodeTicketKey(keys.publicKey) << "\n";
  const std::uint16_t port = FreeUdpPort();
  RoomdProcess roomd(keyFile.string(), port);
  ASSERT_TRUE(roomd.WaitUntilListening(std::chrono::seconds(10)));

  const auto unixNow =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The signing key is a parameter so that a ticket can be correct in form yet signed by a key the
  // service was not given. Tickets run out an hour from now.
  const auto makeClient = [&](const std::string& name, const protocol::TicketSecretKey& signer) {
    auto client =
        std::make_unique<RealtimeClient>([port] { return std::make_unique<EnetClientTransport>("127.0.0.1", port); });
    client->SetAppVersion("v1.0");
    client->SetTicket(protocol::SignTicket({"id-" + name, name, unixNow + 3600}, signer));
    return client;
  };
  auto a = makeClient("Alice", keys.secretKey);
  auto b = makeClient("Bob", keys.secretKey);
  // The seed differs, so this key pair does not match the public key in the file.
  auto forger = makeClient("Mallory", protocol::TicketKeyPairFromSeed(protocol::TicketSeed{4}).secretKey);
  // The subscriptions are declared after the notes and so end before the notes they write to are
  // destroyed.
  Notes aNotes, bNotes, forgerNotes;
  const auto aListening = a->AddCallbackTarget(aNotes);
  const auto bListening = b->AddCallbackTarget(bNotes);
  const auto forgerListening = forger->AddCallbackTarget(forgerNotes);

  const auto start = std::chrono::steady_clock::now();
  // Services all three clients on each pass, whichever one is awaited, so that none falls silent.
  // It dereferences `b`, so it must not be called after `b` is reset. The final done() decides the
  // result even if the time ran out.
  const auto pumpUntil = [&](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) {
      const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      for (auto* client : {a.get(), b.get(), forger.get()}) client->Service(now);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  };

  a->Connect();
  b->Connect();
  forger->Connect();
  ASSERT_TRUE(pumpUntil([&] { return a->IsConnectedAndReady() && b->IsConnectedAndReady(); }));
  EXPECT_EQ(a->NickName(), "Alice");
  ASSERT_TRUE(pumpUntil([&] { return forgerNotes.disconnected.has_value(); }));
  EXPECT_EQ(forgerNotes.disconnected, DisconnectCause::InvalidAuthentication);

  // The line break would let a room name start a line of its own in a log. The refusal leaves the
  // client usable, as the next create shows.
  ASSERT_TRUE(a->CreateRoom("R1\n[info] forged", {}));
  ASSERT_TRUE(pumpUntil([&] { return aNotes.createFailed.has_value(); }));
  EXPECT_EQ(aNotes.createFailed, ErrorCode::InvalidRoomName);
  ASSERT_TRUE(a->CreateRoom("Loopback", {}));
  ASSERT_TRUE(pumpUntil([&] { return a->InRoom(); }));
  ASSERT_TRUE(b->JoinRoom("Loopback"));
  // Waits for both views: Bob is in the room and Alice knows it. Before that, a call to Others
  // might have nobody to reach.
  ASSERT_TRUE(pumpUntil([&] { return b->InRoom() && a->CurrentRoom()->PlayerCount() == 2; }));

  std::vector<int> calls;
  // Registered before Alice sends the first call; the sender check keeps calls by anyone else out
  // of the list.
  b->RegisterRpc(1, "Ping", [&](const RpcArgs& args, const RpcInfo& info) {
    if (info.sender == a->LocalPlayer().actorNumber) calls.push_back(std::get<int>(args.at(0)));
  });
  // Property writes and calls are interleaved, and both kinds must arrive complete: five of each,
  // the calls in the order 0 to 4 and the last property being 4.
  for (int i = 0; i < 5; ++i) {
    a->SetRoomProperty("Round", i);
    a->Rpc(1, "Ping", RpcTarget::Others, {i});
  }
  ASSERT_TRUE(pumpUntil([&] { return calls.size() == 5 && bNotes.roomChanges.size() == 5; }));
  EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(bNotes.roomChanges.back(), "Round=4");
  // Alice created the room and so holds actor number 1.
  EXPECT_EQ(b->GetPlayer(1)->nickName, "Alice");
  // Each client estimates the service's clock by itself; the two estimates must agree within 50
  // ms.
  EXPECT_LT(std::abs(a->ServerTime() - b->ServerTime()), 0.05);

  a->Disconnect();
  ASSERT_TRUE(pumpUntil([&] { return b->IsMasterClient(); })) << "the service saw Alice go";
  // Bob leaves with writes still on their way and his client gone at once:
  // the service must hear the goodbye, end the room and free its name.
  for (int i = 0; i < 20; ++i) b->SetRoomProperty("Round", 100 + i);
  b->Disconnect();
  b.reset();
  auto carol = makeClient("Carol", keys.secretKey);
  carol->Connect();
  // Takes over from pumpUntil, which would now service a null client. Its limit of three seconds
  // also bounds how long the old room may linger.
  const auto pumpCarol = [&](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done() && std::chrono::steady_clock::now() < end) {
      carol->Service(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  };
  ASSERT_TRUE(pumpCarol([&] { return carol->IsConnectedAndReady(); }));
  // Creating the same name again succeeds only if the service has ended the first room.
  ASSERT_TRUE(carol->CreateRoom("Loopback", {}));
  EXPECT_TRUE(pumpCarol([&] { return carol->InRoom(); })) << "the room of the departed players still stands";
  carol->Disconnect();
  EXPECT_EQ(roomd.Stop(), 0);
  std::filesystem::remove(keyFile);
}

// With room for a single version, the connected client on v1.0 takes it. Both other versions must
// be turned away with the cause VersionRefused.
TEST(EnetLoopbackTest, TheProcessRefusesLongVersionsAndVersionsPastItsLimit) {
  RoomdClients roomd({"--max-app-versions", "1"});
  ASSERT_TRUE(roomd.Roomd().WaitUntilListening(std::chrono::seconds(10)));
  auto current = roomd.Make("Alice", "v1.0");
  current->Connect();
  ASSERT_TRUE(roomd.PumpUntil({current.get()}, [&] { return current->IsConnectedAndReady(); }));

  for (const std::string& version : {std::string("v2.0"), std::string(65, 'v')}) {
    SCOPED_TRACE(version);
    Notes notes;
    auto refused = roomd.Make("Bob", version);
    const auto listening = refused->AddCallbackTarget(notes);
    refused->Connect();
    // `current` is serviced too, so that its version goes on holding the place while the other is
    // refused.
    ASSERT_TRUE(roomd.PumpUntil({current.get(), refused.get()}, [&] { return notes.disconnected.has_value(); }));
    EXPECT_EQ(notes.disconnected, DisconnectCause::VersionRefused);
  }

  current->Disconnect();  // waits for the service's acknowledgement: v1.0 has ended and freed its place
  auto next = roomd.Make("Carol", "v2.0");
  next->Connect();
  // Stops on either outcome, so a refusal fails at the next check without waiting out the time
  // limit.
  EXPECT_TRUE(roomd.PumpUntil({next.get()}, [&] { return next->IsConnectedAndReady() || !next->IsConnected(); }));
  EXPECT_TRUE(next->IsConnectedAndReady()) << "the departed version still holds its place";
  next->Disconnect();
  EXPECT_EQ(roomd.Roomd().Stop(), 0);
}

// The newest connection wins: a second use of the ticket closes the first with DuplicateSession
// and not the other way round.
TEST(EnetLoopbackTest, OneTicketHoldsOneConnection) {
  RoomdClients roomd({});
  ASSERT_TRUE(roomd.Roomd().WaitUntilListening(std::chrono::seconds(10)));
  const std::string ticket = roomd.Ticket("Alice");
  Notes firstNotes;
  auto first = roomd.Make("Alice", "v1.0");
  first->SetTicket(ticket);
  const auto listening = first->AddCallbackTarget(firstNotes);
  first->Connect();
  ASSERT_TRUE(roomd.PumpUntil({first.get()}, [&] { return first->IsConnectedAndReady(); }));

  auto second = roomd.Make("Alice", "v1.0");
  second->SetTicket(ticket);
  second->Connect();
  ASSERT_TRUE(roomd.PumpUntil({first.get(), second.get()},
                              [&] { return firstNotes.disconnected.has_value() && second->IsConnectedAndReady(); }));
  EXPECT_EQ(firstNotes.disconnected, DisconnectCause::DuplicateSession);
  // Being ready is not enough; the surviving connection must still be able to do work after the
  // takeover.
  ASSERT_TRUE(second->CreateRoom("Solo", {}));
  EXPECT_TRUE(roomd.PumpUntil({second.get()}, [&] { return second->InRoom(); }));

  std::vector<std::unique_ptr<RealtimeClient>> extra;
  // Sized up front, because subscriptions refer to the elements and growth would move them.
  std::vector<Notes> extraNotes(40);
  std::vector<engine::Subscription> subscriptions;
  // Holds the survivor of the first part and the 40 new clients, 41 in all. `first` is left out,
  // being closed already.
  std::vector<RealtimeClient*> all = {second.get()};
  for (auto& notes : extraNotes) {
    extra.push_back(roomd.Make("Alice", "v1.0"));
    extra.back()->SetTicket(ticket);
    subscriptions.push_back(extra.back()->AddCallbackTarget(notes));
    extra.back()->Connect();
    all.push_back(extra.back().get());
  }
  const auto live = [&] {
    return std::count_if(all.begin(), all.end(), [](RealtimeClient* c) { return c->IsConnected(); });
  };
  // A client still in the middle of connecting counts as unsettled, so the single live connection
  // is judged once the others have either got in or been closed. Which of them survives is not
  // checked.
  const auto settled = [&] {
    return std::all_of(all.begin(), all.end(),
                       [](RealtimeClient* c) { return c->IsConnectedAndReady() || !c->IsConnected(); }) &&
           live() == 1;
  };
  EXPECT_TRUE(roomd.PumpUntil(all, settled)) << live() << " connections of one user are still open";
  for (auto* client : all) client->Disconnect();
  EXPECT_EQ(roomd.Roomd().Stop(), 0);
}

}  // namespace
}  // namespace tavro::realtime
