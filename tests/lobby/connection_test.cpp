/*
 * Drives simulated phones through losing and regaining their link to the room service, and checks
 * the panel that covers the wait. The Connection cases run devices inside MatchFixture and read
 * the events these logged, so a time taken just before a cut separates old events from new ones.
 * The Reconnect cases put a LonePhone beside the fixture's device, with a transport the test
 * chooses and frames the test steps by hand. There the two sides share the fixture's services but
 * not its stepping, so a test that needs both must advance both.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/account/backend.h"
#include "game/lobby/connection.h"
#include "game/lobby/photon_menu.h"
#include "game/lobby/realtime_session.h"
#include "game/match/game_controller.h"
#include "lobby_test_support.h"
#include "platform/backend/backend_client.h"
#include "platform/engine/device.h"
#include "platform/engine/messages.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game::testing {
namespace {

using realtime::ClientState;

// Counts the log entries that turn the panel on at or after since; entries that turn it off are
// skipped. Passing the time of a cut leaves out the panel shown during the first connect.
int PanelShown(const MatchFixture& fixture, const std::string& name, double since = 0.0) {
  int shown = 0;
  for (const auto& event : fixture.Events(name, "connection_panel")) {
    if (event.t >= since && event.fields["visible"] == true) ++shown;
  }
  return shown;
}

TEST(Connection, PanelCoversTheConnectAndFadesOnceTheServiceIsReached) {
  MatchFixture fixture;
  fixture.AddDevice("A");
  ASSERT_TRUE(fixture.RunUntil([&] { return !LauncherPart<Connection>(fixture, "A").ConnectionPanelVisible(); }, 2.0));
  const auto panel = fixture.Events("A", "connection_panel");
  ASSERT_EQ(panel.size(), 2u) << fixture.Dump("A");
  EXPECT_EQ(panel[0].fields["visible"], true);
  EXPECT_EQ(panel[1].fields["visible"], false);
  const auto reached = fixture.FirstEvent("A", "connection", "state", "connected");
  ASSERT_TRUE(reached.has_value());
  // The fade may start in the frame that logs the connection, so the gap is compared with 0.05 s
  // of slack rather than exactly.
  EXPECT_GE(panel[1].t - *reached, Connection::kFadeOutSeconds - 0.05);
  EXPECT_TRUE(fixture.client("A").InLobby());
}

TEST(Connection, ALostLinkShowsThePanelAndReconnects) {
  MatchFixture fixture;
  fixture.AddDevice("A");
  fixture.RunFor(1.0);
  // Taken before the link is severed, so that the panel event of the first connect does not
  // satisfy the count below.
  const double cut = fixture.Now();
  ASSERT_TRUE(fixture.harness().Services().Sever("A"));
  ASSERT_TRUE(fixture.RunUntil([&] { return PanelShown(fixture, "A", cut) == 1; }, 5.0)) << fixture.Dump("A");
  EXPECT_FALSE(WidgetActiveOn(fixture, "A", "subConnectionMenu", 0));
  EXPECT_TRUE(WidgetActiveOn(fixture, "A", "subConnectionMenu", 1));
  // Both conditions are needed: the lobby can be reached while the panel is still fading out.
  ASSERT_TRUE(fixture.RunUntil(
      [&] { return fixture.client("A").InLobby() && !LauncherPart<Connection>(fixture, "A").ConnectionPanelVisible(); },
      5.0))
      << fixture.Dump("A");
  EXPECT_EQ(fixture.client("A").NickName(), fixture.DisplayName("A"));
}

TEST(Connection, BackFromAMatchKeepsTheLinkAndAnnouncesTheLoadedData) {
  MatchFixture fixture;
  fixture.AddDevice("A");
  fixture.Create("A", "R", Room("Murder", "House"));
  ASSERT_TRUE(fixture.RunUntil([&] { return fixture.InMatch("A"); }, 5.0));
  std::vector<std::string> announced;
  // Holds the subscriptions for the length of the test. Being declared after announced, they are
  // destroyed before the vector their callbacks write to.
  std::vector<engine::Subscription> watches;
  for (const char* message :
       {"OnLoginComplete", "OnCompleteLoadInventory", "OnCompletePlayerInfoUpdate", "OnLoadConsumedDeals"}) {
    watches.push_back(
        fixture.device("A").messages().Subscribe(message, [&announced, message] { announced.push_back(message); }));
  }
  const double left = fixture.Now();
  fixture.On("A", [&] { fixture.controller("A")->LeaveServer(); });
  ASSERT_TRUE(
      fixture.RunUntil([&] { return fixture.device("A").world().FindObjectOfType<Connection>() != nullptr; }, 10.0))
      << fixture.Dump("A");
  fixture.RunFor(1.5);
  // Comparing whole vectors checks the order as well as the set, and a message sent twice would
  // fail too.
  EXPECT_EQ(announced, (std::vector<std::string>{"OnLoginComplete", "OnCompleteLoadInventory",
                                                 "OnCompletePlayerInfoUpdate", "OnLoadConsumedDeals"}));
  EXPECT_FALSE(fixture.FirstEvent("A", "connection", "state", "disconnected", left).has_value()) << fixture.Dump("A");
  // Zero panel events since leaving shows that the return did not go through a new connect, which
  // would have covered the screen.
  EXPECT_EQ(PanelShown(fixture, "A", left), 0);
  EXPECT_TRUE(fixture.client("A").InLobby());
  EXPECT_FALSE(WidgetActiveOn(fixture, "A", "loadingPanel"));
}

TEST(Connection, APhoneIdleForAnHourRenewsItsTicketBeforeReconnecting) {
  sim::HarnessOptions options = MatchOptions();
  options.dt = 0.5;  // an hour of game time in a few thousand frames
  MatchFixture fixture(options);
  fixture.AddDevice("A");
  // 3700 s at 0.5 s a frame is 7400 frames, and ends 100 s past the hour.
  fixture.RunFor(3700.0);
  const double cut = fixture.Now();
  ASSERT_TRUE(fixture.harness().Services().Sever("A"));
  // The loss has to be seen first. Without this wait the next one could pass at once on the old
  // lobby state, before the phone had noticed the cut.
  ASSERT_TRUE(fixture.RunUntil([&] { return !fixture.client("A").InLobby(); }, 60.0)) << fixture.Dump("A");
  ASSERT_TRUE(fixture.RunUntil([&] { return fixture.client("A").InLobby(); }, 20.0)) << fixture.Dump("A");
  const auto renewed = fixture.FirstEvent("A", "backend", "call", "RenewSession", cut);
  const auto reached = fixture.FirstEvent("A", "connection", "state", "connected", cut);
  ASSERT_TRUE(renewed.has_value()) << fixture.Dump("A");
  ASSERT_TRUE(reached.has_value());
  // Equal times are allowed because both events may be logged within one frame.
  EXPECT_LE(*renewed, *reached);
  EXPECT_FALSE(fixture.FirstEvent("A", "connection", "cause", "InvalidAuthentication", cut).has_value());
}

// A link that never comes up, as when the room service is down.
class Unreachable final : public realtime::ClientTransport {
 public:
  void Send(protocol::Channel, protocol::Packet) override {}
  void Flush() override {}
  void Disconnect() override {}
  // Reports a single disconnect on the first poll and nothing afterwards, so one attempt yields
  // one failure however often it is polled.
  std::optional<realtime::TransportEvent> Poll() override {
    if (reported_) return std::nullopt;
    reported_ = true;
    realtime::TransportEvent event;
    event.type = realtime::TransportEventType::Disconnected;
    return event;
  }

 private:
  bool reported_ = false;
};

// A phone of its own beside the fixture's, signed in as `user` and stepped by hand.
struct LonePhone {
  // The order of the steps matters. The client is placed first because Step uses it, then the
  // backend is attached and the login sent, and frames are stepped until a session exists.
  // RealtimeSession is installed last, so a constructed phone is signed in but has not yet been
  // told to connect.
  LonePhone(MatchFixture& fixture, realtime::RealtimeClient::TransportFactory transport, const std::string& user)
      : device(engine::DeviceOptions{.name = "Lone", .dataDirectory = ::testing::TempDir()}), scope(device) {
    client = &device.Emplace<realtime::RealtimeClient>(std::move(transport));
    Backend::Attach(device, fixture.harness().Services().BackendTransport(),
                    {.workers = 1, .clock = fixture.harness().Services().WallClock()});
    Backend::LoginWithUsername(user, user + "-password", false);
    while (!Backend::Client().HasSession()) Step(0.02);
    session = &RealtimeSession::Install(device, client->AppVersion().empty() ? "v1.5" : client->AppVersion());
  }
  // Waits in real time until the backend's worker has no request pending, so that game time does
  // not run ahead of an answer. Then the client is serviced, the device takes its frame, and Flush
  // comes last to send what that frame queued.
  void Step(double dt) {
    while (Backend::Client().PendingRequests() > 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    client->Service(device.clock().time());
    device.Step(dt);
    client->Flush();
  }

  // Must stay declared before scope, which is constructed from it and has to be destroyed first.
  engine::Device device;
  engine::Device::Scope scope;
  realtime::RealtimeClient* client = nullptr;
  RealtimeSession* session = nullptr;
};

TEST(Reconnect, AfterAFailedAttemptWaitsASecondOfGameTime) {
  MatchFixture fixture;
  fixture.AddDevice("A");
  int attempts = 0;
  LonePhone phone(
      fixture,
      [&attempts] {
        // The factory runs once for each connection attempt, which makes this counter the measure
        // of reconnects.
        ++attempts;
        return std::make_unique<Unreachable>();
      },
      "PlayerA");
  phone.session->Connect();
  phone.Step(0.02);
  ASSERT_EQ(attempts, 1);
  ASSERT_EQ(phone.client->State(), ClientState::Disconnected);

  phone.session->RequestReconnect();
  // The second request must not add an attempt of its own or shorten the wait; the counts below
  // would show either.
  phone.session->RequestReconnect();
  // 45 frames of 0.02 s make 0.9 s, still inside the wait. The 10 frames after them bring it to
  // 1.1 s, past the one second, so the second attempt has been made by then.
  for (int frame = 0; frame < 45; ++frame) phone.Step(0.02);
  EXPECT_EQ(attempts, 1);
  for (int frame = 0; frame < 10; ++frame) phone.Step(0.02);
  EXPECT_EQ(attempts, 2);
}

TEST(Reconnect, ASessionTakenOverElsewhereIsNotTakenBack) {
  // Two phones of one player would otherwise knock each other off for ever.
  MatchFixture fixture;
  fixture.AddDevice("A");
  LonePhone phone(fixture, fixture.harness().Services().RealtimeTransport("Lone", std::nullopt), "PlayerA");
  phone.session->Connect();
  // Both sides are stepped by the same dt in each turn, so the takeover and the fixture phone's
  // reaction to it play out on matching clocks.
  for (int frame = 0; frame < 300; ++frame) {
    fixture.Step();
    phone.Step(fixture.harness().Options().dt);
  }
  EXPECT_EQ(phone.client->State(), ClientState::ConnectedToMaster);
  // Had the fixture's phone reconnected by itself, it would have displaced the lone phone, and one
  // of these two states would differ.
  EXPECT_EQ(fixture.client("A").State(), ClientState::Disconnected) << fixture.Dump("A");
  EXPECT_TRUE(LauncherPart<Connection>(fixture, "A").ConnectionPanelVisible());
}

}  // namespace
}  // namespace tavro::game::testing
