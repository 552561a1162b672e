// What the metrics endpoint reports about the service core.
#include "services/roomd/service_metrics.h"
#include "services/roomd/metrics_listener.h"

#include "protocol/codec.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

namespace tavro::roomd {
namespace {

using namespace protocol;

// Throws away what the service sends: these tests read its counters, not its packets.
class CountingSink final : public PeerSink {
 public:
  void Send(PeerId, Channel, const Packet&) override {}
  void Close(PeerId) override {}
};

class ServiceMetricsTest : public ::testing::Test {
 protected:
  // The settings must be complete before the service is built from them, hence the construction in
  // the body. With ticket checks off, the empty ticket in Connect()'s Hello is accepted.
  ServiceMetricsTest() {
    RoomServiceSettings settings;
    settings.verifyTickets = false;
    service = std::make_unique<RoomService>(settings, sink);
  }

  // A peer becomes a player only with its Hello; OnConnect alone makes it a mere connection.
  PeerId Connect(const std::string& name) {
    const PeerId peer = nextPeer++;
    service->OnConnect(peer, "127.0.0.1:9");
    Send(peer, Hello{"", name, name, "v1"});
    return peer;
  }

  void Send(PeerId peer, const Message& message) {
    const Bytes bytes = Encode(message);
    service->OnMessage(peer, Channel::Reliable, bytes);
  }

  std::string Rendered() const { return RenderPrometheus(board.Latest()); }

  // Declared before the service that is given it, so it is destroyed after the service.
  CountingSink sink;
  std::unique_ptr<RoomService> service;
  MetricsBoard board;
  PeerId nextPeer = 1;
};

// The newlines on both sides make the match exact: a value of "1" is not found in a line that ends
// in "12".
std::string Line(const std::string& series, const std::string& value) { return "\n" + series + " " + value + "\n"; }

TEST_F(ServiceMetricsTest, ASnapshotCountsRoomsPlayersMessagesDropsAndEndings) {
  const PeerId a = Connect("A");
  const PeerId b = Connect("B");
  const PeerId browser = Connect("C");
  // Four peers connect and C leaves below, which gives 3 connections. Of the three that said
  // Hello, A and B remain, which gives 2 players.
  service->OnConnect(nextPeer++, "127.0.0.1:9");  // not introduced yet
  Send(a, CreateRoom{"R", 0, true, true, {}, {}, {}, ""});
  Send(b, JoinRoom{"R", {}, ""});
  Send(browser, JoinLobby{});
  // Connecting, creating and joining have already moved these counters, so the call below is
  // measured as a difference.
  const auto in = service->Stats().messagesIn;
  const auto out = service->Stats().messagesOut;
  // The room holds A and B, so Others means A alone.
  Send(b, RpcCall{0, 0, RpcTarget::Others, 0, 1, "Hi", {}});
  EXPECT_EQ(service->Stats().messagesIn, in + 1);
  EXPECT_EQ(service->Stats().messagesOut, out + 1) << "one receiver, one message out";
  service->OnMessage(b, Channel::Reliable, Bytes(5000, 0));
  service->OnDisconnect(browser);

  // The byte totals come from these arguments, not from the service, and must come back unchanged
  // in the text.
  board.Publish(*service, 1234, 5678, 0);
  const std::string text = Rendered();
  // Causes that have not occurred, such as not_master, are still listed, with the value 0.
  for (const auto& expected : {
           Line("tavro_roomd_rooms", "1"),
           Line("tavro_roomd_connections", "3"),
           Line("tavro_roomd_players", "2"),
           Line("tavro_roomd_players_in_rooms", "2"),
           Line("tavro_roomd_messages_received_total", std::to_string(service->Stats().messagesIn)),
           Line("tavro_roomd_messages_sent_total", std::to_string(service->Stats().messagesOut)),
           Line("tavro_roomd_bytes_received_total", "1234"),
           Line("tavro_roomd_bytes_sent_total", "5678"),
           Line(R"(tavro_roomd_dropped_messages_total{cause="oversized"})", "1"),
           Line(R"(tavro_roomd_dropped_messages_total{cause="not_master"})", "0"),
           Line(R"(tavro_roomd_disconnects_total{cause="client_left"})", "1"),
           Line(R"(tavro_roomd_disconnects_total{cause="shutdown"})", "0"),
           std::string("\n# TYPE tavro_roomd_disconnects_total counter\n"),
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " missing from\n" << text;
  }
}

TEST_F(ServiceMetricsTest, RatesAreThoseOfTheLastWholeSecond) {
  const PeerId a = Connect("A");
  // The first publish, at 10.0, is the base that the later rates are measured from.
  board.Publish(*service, 1000, 100, 10.0);
  for (int i = 0; i < 10; ++i) Send(a, Ping{0});
  board.Publish(*service, 1500, 150, 10.5);
  EXPECT_EQ(board.Latest().messagesInPerSecond, 0) << "no second has passed yet";
  // Two seconds after the base: 10 pings / 2 = 5, (3000 - 1000) / 2 = 1000 bytes in and (300 -
  // 100) / 2 = 100 out. The publish at 10.5 must not move the base: the pings came before it, so
  // the message rate would then be 0.
  board.Publish(*service, 3000, 300, 12.0);
  EXPECT_DOUBLE_EQ(board.Latest().messagesInPerSecond, 5.0);
  EXPECT_DOUBLE_EQ(board.Latest().messagesOutPerSecond, 5.0) << "a pong for each ping";
  EXPECT_DOUBLE_EQ(board.Latest().bytesInPerSecond, 1000.0);
  EXPECT_DOUBLE_EQ(board.Latest().bytesOutPerSecond, 100.0);
  EXPECT_NE(Rendered().find(Line("tavro_roomd_messages_received_per_second", "5")), std::string::npos);
  // Measured from 12.0, and nothing has arrived since.
  board.Publish(*service, 3000, 300, 13.5);
  EXPECT_EQ(board.Latest().messagesInPerSecond, 0) << "a quiet second brings the rate down";
}

TEST(MetricsListenerTest, ServesOnlyGetMetrics) {
  // Port 0 lets the system pick a free port, which Port() then reports.
  MetricsListener listener("127.0.0.1", 0, [] { return std::string("tavro_roomd_rooms 7\n"); });
  ASSERT_GT(listener.Port(), 0);
  httplib::Client client("127.0.0.1", listener.Port());
  const auto metrics = client.Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->status, 200);
  EXPECT_EQ(metrics->body, "tavro_roomd_rooms 7\n");
  // rfind with position 0 tests only the start, so parameters such as a charset may follow the
  // type.
  EXPECT_EQ(metrics->get_header_value("Content-Type").rfind("text/plain", 0), 0u);
  const auto other = client.Get("/");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 404);
  const auto posted = client.Post("/metrics", "", "text/plain");
  ASSERT_TRUE(posted);
  // Only success is ruled out; which error a POST gets is left open.
  EXPECT_NE(posted->status, 200);

  // The first listener is still alive and holds the port, so the constructor itself has to report
  // the failure.
  EXPECT_THROW(MetricsListener("127.0.0.1", listener.Port(), [] { return std::string(); }), std::runtime_error)
      << "the port is taken";
}

}  // namespace
}  // namespace tavro::roomd
