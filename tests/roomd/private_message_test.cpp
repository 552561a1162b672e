// Private messages relayed by the service core: to a player's connection by
// backend id wherever it is, with the verified sender stamped on, only from
// senders the recipient's own connection accepts, within the limits.
#include "services/roomd/room_service.h"

#include "protocol/codec.h"
#include "protocol/session_ticket.h"
#include "tests/roomd/recording_sink.h"

#include <gtest/gtest.h>

#include <map>

namespace tavro::roomd {
namespace {

using namespace protocol;

// In seconds. The fixture's millisecond clock runs half a second ahead of it, which is where the
// expected `kUnixNow + 0.5` stamps come from.
constexpr std::int64_t kUnixNow = 1'767'225'600;

// The wall clocks are constants, and Tick moves only the service's own time. `sink_` is declared
// before `service_` because the service sends into it until it is destroyed.
class PrivateMessageTest : public ::testing::Test {
 protected:
  PrivateMessageTest() {
    RoomServiceSettings settings;
    settings.ticketKey = keys_.publicKey;
    settings.unixNow = [] { return kUnixNow; };
    settings.unixMillis = [] { return kUnixNow * 1000 + 500; };
    service_ = std::make_unique<RoomService>(settings, sink_);
  }

  // Connects the player `name` (backend id "id-" + name) with a signed ticket;
  // the hello's own name fields claim to be somebody else.
  PeerId Connect(const std::string& name) {
    // The signed ticket names the player, while the hello claims "Admin". Any test that sees
    // "id-Alice" therefore shows that the ticket's identity was used.
    const PeerId peer = nextPeer_++;
    service_->OnConnect(peer, "10.0.0.1:4000");
    Send(peer, Hello{SignTicket({"id-" + name, name, kUnixNow + 3600}, keys_.secretKey), "Admin", "id-Admin", "v1"});
    return peer;
  }
  void Send(PeerId peer, const Message& message) { service_->OnMessage(peer, Channel::Reliable, Encode(message)); }
  // Takes a step but passes on the running total, because the service expects an absolute time
  // that grows.
  void Tick(double seconds) { service_->Tick(now_ += seconds); }

  // Needs at least one result for this sender; `back()` on an empty list is undefined.
  PrivateMessageStatus LastStatus(PeerId sender) { return sink_.Received<PrivateMessageResult>(sender).back().status; }

  TicketKeyPair keys_ = GenerateTicketKeyPair();
  RecordingSink sink_;
  std::unique_ptr<RoomService> service_;
  PeerId nextPeer_ = 1;
  double now_ = 0;
};

TEST_F(PrivateMessageTest, ReachesTheRecipientInAnotherRoomStampedWithTheVerifiedSender) {
  const PeerId alice = Connect("Alice");
  const PeerId bob = Connect("Bob");
  // Alice is in a room and Bob in the lobby, so the message has to find him by his id and not
  // through a shared room.
  Send(alice, CreateRoom{"Alice's room", 0, true, true, {}, {}, {}, ""});
  Send(bob, JoinLobby{});
  // Bob must announce whom he accepts before the message is sent; without that list Alice would be
  // told he is offline.
  Send(bob, SetAcceptedSenders{{"id-Alice"}});

  Send(alice, SendPrivateMessage{7, "id-Bob", "/hi Bob"});

  const auto delivered = sink_.Received<PrivateMessage>(bob);
  ASSERT_EQ(delivered.size(), 1u);
  // The text arrives unchanged. The sender's id and name come from her ticket, and the time from
  // the millisecond clock.
  EXPECT_EQ(delivered[0], (PrivateMessage{"id-Alice", "Alice", "/hi Bob", kUnixNow + 0.5}));
  const auto results = sink_.Received<PrivateMessageResult>(alice);
  ASSERT_EQ(results.size(), 1u);
  // The request id 7 comes back, so the sender can match the answer to the request. A delivered
  // message carries no reason.
  EXPECT_EQ(results[0], (PrivateMessageResult{7, PrivateMessageStatus::Delivered, "", kUnixNow + 0.5}));
  EXPECT_TRUE(sink_.Received<PrivateMessage>(alice).empty());
}

TEST_F(PrivateMessageTest, OfflineUntilTheRecipientsOwnConnectionAcceptsAndAfterItLeaves) {
  const PeerId alice = Connect("Alice");
  Send(alice, SendPrivateMessage{1, "id-Bob", "/anyone?"});
  EXPECT_EQ(LastStatus(alice), PrivateMessageStatus::RecipientOffline) << "not connected";

  const PeerId bob = Connect("Bob");
  Send(alice, SendPrivateMessage{2, "id-Bob", "/now?"});
  EXPECT_EQ(LastStatus(alice), PrivateMessageStatus::RecipientOffline) << "connected, accepting nobody yet";

  // Only Bob's own list counts: Alice saying she is accepted changes nothing.
  Send(alice, SetAcceptedSenders{{"id-Alice", "id-Bob"}});
  Send(alice, SendPrivateMessage{3, "id-Bob", "/still?"});
  EXPECT_EQ(LastStatus(alice), PrivateMessageStatus::RecipientOffline);

  Send(bob, SetAcceptedSenders{{"id-Alice"}});
  Send(alice, SendPrivateMessage{4, "id-Bob", "/there you are"});
  EXPECT_EQ(LastStatus(alice), PrivateMessageStatus::Delivered);

  // The accepted list goes with the connection, so Bob counts as offline again although he had
  // accepted Alice.
  service_->OnDisconnect(bob);
  Send(alice, SendPrivateMessage{5, "id-Bob", "/gone"});
  EXPECT_EQ(LastStatus(alice), PrivateMessageStatus::RecipientOffline);
  // The request id shows that the last status checked belongs to message 5 and isn't left over
  // from an earlier one.
  EXPECT_EQ(sink_.Received<PrivateMessageResult>(alice).back().requestId, 5);
}

TEST_F(PrivateMessageTest, OnlyAcceptedSendersGetThrough) {
  const PeerId alice = Connect("Alice");
  const PeerId carol = Connect("Carol");
  const PeerId bob = Connect("Bob");
  Send(bob, SetAcceptedSenders{{"id-Alice", "id-Carol"}});
  Send(carol, SendPrivateMessage{1, "id-Bob", "/hello"});
  EXPECT_EQ(LastStatus(carol), PrivateMessageStatus::Delivered);

  // Bob removed Carol: his refreshed list replaces the old one.
  Send(bob, SetAcceptedSenders{{"id-Alice"}});
  Send(carol, SendPrivateMessage{2, "id-Bob", "/hello?"});
  // Bob has a list and Carol isn't on it, so the answer is Refused. RecipientOffline is for a
  // recipient who is away or has sent no list yet.
  EXPECT_EQ(LastStatus(carol), PrivateMessageStatus::Refused);
  Send(alice, SendPrivateMessage{3, "id-Bob", "/hi"});
  EXPECT_EQ(LastStatus(alice), PrivateMessageStatus::Delivered);
  // One message from Carol before she was removed and one from Alice; the refused one never
  // reached Bob.
  EXPECT_EQ(sink_.Received<PrivateMessage>(bob).size(), 2u);
}

TEST_F(PrivateMessageTest, LimitsRefuseWithAReason) {
  const PeerId alice = Connect("Alice");
  const PeerId bob = Connect("Bob");
  Send(bob, SetAcceptedSenders{{"id-Alice"}});
  std::string longest;
  // The result is 2000 bytes but 1000 characters. A limit counted in bytes would treat the first
  // case differently from one counted in characters.
  for (int i = 0; i < 1000; ++i) longest += "\xd0\x96";  // two bytes, one character
  struct Case {
    const char* label;
    std::string to, text;
    PrivateMessageStatus status;
  };
  // The second case adds a single character to the longest text. The broken one ends after the
  // lead byte of a two-byte sequence, so its continuation byte is absent.
  const std::vector<Case> cases = {
      {"1000 characters", "id-Bob", longest, PrivateMessageStatus::Delivered},
      {"1001 characters", "id-Bob", longest + "x", PrivateMessageStatus::Refused},
      {"empty", "id-Bob", "", PrivateMessageStatus::Refused},
      {"broken UTF-8", "id-Bob", "/\xc3", PrivateMessageStatus::Refused},
      {"to oneself", "id-Alice", "/me", PrivateMessageStatus::Refused},
  };
  for (const auto& c : cases) {
    Send(alice, SendPrivateMessage{1, c.to, c.text});
    const auto result = sink_.Received<PrivateMessageResult>(alice).back();
    EXPECT_EQ(result.status, c.status) << c.label;
    // A reason is given exactly when the message is refused.
    EXPECT_EQ(result.reason.empty(), c.status == PrivateMessageStatus::Delivered) << c.label;
  }
  // Just the first case gets through; the other four leave nothing with Bob.
  EXPECT_EQ(sink_.Received<PrivateMessage>(bob).size(), 1u);
}

TEST_F(PrivateMessageTest, ASenderIsLimitedToTwentyAMinute) {
  const PeerId alice = Connect("Alice");
  const PeerId bob = Connect("Bob");
  Send(bob, SetAcceptedSenders{{"id-Alice"}});
  // Spread over a few seconds so the connection's general message rate is not what stops them.
  for (int i = 0; i < 20; ++i) {
    Send(alice, SendPrivateMessage{i, "id-Bob", "/spam"});
    EXPECT_EQ(LastStatus(alice), PrivateMessageStatus::Delivered) << i;
    Tick(0.1);
  }
  // The loop took two seconds, and at twenty a minute one message is regained every three seconds.
  // That isn't enough yet for a twenty-first.
  Send(alice, SendPrivateMessage{20, "id-Bob", "/one too many"});
  EXPECT_EQ(LastStatus(alice), PrivateMessageStatus::Refused);
  // The wait brings the total to about 5 s, far less than a minute after the first message. The
  // allowance thus returns bit by bit and not all at once.
  Tick(3.1);
  Send(alice, SendPrivateMessage{21, "id-Bob", "/later"});
  EXPECT_EQ(LastStatus(alice), PrivateMessageStatus::Delivered);
  EXPECT_EQ(sink_.Received<PrivateMessage>(bob).size(), 21u);
}

}  // namespace
}  // namespace tavro::roomd
