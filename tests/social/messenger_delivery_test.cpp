// Delivery between phones on the embedded services: the sender's copy is
// kept once, a stranger is refused on the phone, and a connection that claims
// another name cannot put that name on a message.
#include <gtest/gtest.h>

#include "game/account/backend.h"
#include "game/social/messenger.h"
#include "match_fixture.h"
#include "platform/backend/backend_client.h"
#include "platform/engine/device.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

using testing::MatchFixture;

std::string PlayerIdOf(MatchFixture& fixture, const std::string& name) {
  return fixture.device(name).Get<backend::BackendClient>().PlayerId();
}

std::size_t MessageCount(MatchFixture& fixture, const std::string& name) {
  std::size_t count = 0;
  fixture.On(name, [&] {
    for (const auto& dialog : Messenger::Instance().dialogs) {
      for (const auto& day : dialog->history) count += day.messages.size();
    }
  });
  return count;
}

class MessengerDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture_.AddDevice("A");
    fixture_.AddDevice("B");
    fixture_.AddDevice("C");
    const std::string a = PlayerIdOf(fixture_, "A"), b = PlayerIdOf(fixture_, "B");
    fixture_.On("A", [&] { Backend::SendFriendshipRequest(b); });
    fixture_.RunFor(1.0);
    fixture_.On("B", [&] { Backend::SendFriendshipResponse(a, true); });
    fixture_.RunFor(1.0);
    fixture_.On("A", [] { Backend::LoadFriends(); });
    fixture_.RunFor(1.0);
  }
  void Send(const std::string& from, const std::string& to, const std::string& text) {
    fixture_.On(from, [&] { Messenger::Instance().SendPrivateMessage(to, text, Message::Type::message); });
  }

  MatchFixture fixture_;
};

TEST_F(MessengerDeliveryTest, EachSideKeepsTheMessageOnceAndStrangersAreRefused) {
  Send("A", fixture_.DisplayName("B"), "hi");
  ASSERT_TRUE(fixture_.RunUntil([&] { return MessageCount(fixture_, "B") == 1; }, 1.0)) << fixture_.Dump("B");
  fixture_.RunFor(1.0);
  EXPECT_EQ(MessageCount(fixture_, "A"), 1u) << "the sender's own copy, once";
  EXPECT_EQ(MessageCount(fixture_, "B"), 1u);

  Send("C", fixture_.DisplayName("B"), "let me in");
  fixture_.RunFor(1.0);
  EXPECT_TRUE(fixture_.Saw("C", "private_message_sent", {{"status", "refused"}, {"reason", "not a friend"}}));
  EXPECT_EQ(MessageCount(fixture_, "B"), 1u);
  EXPECT_EQ(MessageCount(fixture_, "C"), 0u) << "no copy of what was not delivered";
}

TEST_F(MessengerDeliveryTest, AfterAReconnectTheRecipientStillTakesMessagesDirectly) {
  ASSERT_TRUE(fixture_.harness().Services().Sever("B"));
  ASSERT_TRUE(fixture_.RunUntil([&] { return !fixture_.client("B").IsConnectedAndReady(); }, 2.0));
  ASSERT_TRUE(fixture_.RunUntil([&] { return fixture_.client("B").IsConnectedAndReady(); }, 5.0));
  fixture_.RunFor(0.5);
  Send("A", fixture_.DisplayName("B"), "still there?");
  ASSERT_TRUE(fixture_.RunUntil([&] { return MessageCount(fixture_, "B") == 1; }, 1.0)) << fixture_.Dump("B");
  EXPECT_TRUE(fixture_.Saw("B", "private_message", {{"via", "relay"}}))
      << "the new connection was told whom it takes messages from";
}

TEST_F(MessengerDeliveryTest, WhatWaitsUntilTheFriendListArrivesComesWithTheList) {
  // C's connection is up, but C has not yet loaded the friend list that has A
  // in it: the room service does not count C as there, so A's message goes
  // to C's mailbox.
  const std::string a = PlayerIdOf(fixture_, "A"), c = PlayerIdOf(fixture_, "C");
  fixture_.On("C", [&] { Backend::SendFriendshipRequest(a); });
  fixture_.RunFor(1.0);
  fixture_.On("A", [&] { Backend::SendFriendshipResponse(c, true); });
  fixture_.RunFor(1.0);
  Send("A", fixture_.DisplayName("C"), "are you there yet?");
  fixture_.RunFor(1.0);
  ASSERT_TRUE(fixture_.Saw("A", "private_message_sent", {{"status", "delivered"}, {"via", "mailbox"}}))
      << fixture_.Dump("A");
  ASSERT_EQ(MessageCount(fixture_, "C"), 0u);

  // The list reaches the service on the same connection: the mailbox is
  // emptied then, not at the next sign-in or reconnect.
  fixture_.On("C", [] { Backend::LoadFriends(); });
  ASSERT_TRUE(fixture_.RunUntil([&] { return MessageCount(fixture_, "C") == 1; }, 1.0)) << fixture_.Dump("C");
  EXPECT_TRUE(fixture_.Saw("C", "private_message", {{"via", "mailbox"}}));
  EXPECT_TRUE(fixture_.client("C").IsConnectedAndReady()) << "no reconnect in between";
}

TEST_F(MessengerDeliveryTest, AConnectionClaimingAnotherNameCannotSignAMessageWithIt) {
  // A second connection with A's own ticket that introduces itself as C.
  realtime::RealtimeClient impostor(fixture_.harness().Services().RealtimeTransport("Impostor", std::nullopt));
  impostor.SetTicket(fixture_.device("A").Get<backend::BackendClient>().SessionTicket());
  impostor.SetNickName(fixture_.DisplayName("C"));
  impostor.SetUserId(fixture_.DisplayName("C"));
  impostor.SetAppVersion(fixture_.client("A").AppVersion());
  ASSERT_TRUE(impostor.Connect());
  const auto pump = [&] {
    impostor.Service(fixture_.Now());
    impostor.Flush();
  };
  ASSERT_TRUE(fixture_.RunUntil(
      [&] {
        pump();
        return impostor.IsConnectedAndReady();
      },
      5.0));
  ASSERT_TRUE(impostor.SendPrivateMessage(PlayerIdOf(fixture_, "B"), "/it is me, C").has_value());
  ASSERT_TRUE(fixture_.RunUntil(
      [&] {
        pump();
        return MessageCount(fixture_, "B") == 1;
      },
      2.0))
      << fixture_.Dump("B");
  const auto received = fixture_.Events("B", "private_message");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].fields["fromName"], fixture_.DisplayName("A"));
  fixture_.On("B", [&] {
    ASSERT_EQ(Messenger::Instance().dialogs.size(), 1u);
    EXPECT_EQ(Messenger::Instance().dialogs[0]->memberName, fixture_.DisplayName("A"));
    EXPECT_EQ(Messenger::Instance().dialogs[0]->GetLastMessageSender(), fixture_.DisplayName("A"));
  });
}

}  // namespace
}  // namespace tavro::game
