// The private-message mailbox: kept for a signed-out recipient, handed out
// once, only between friends, bounded, expiring and rate limited; on an
// in-process service with a clock the test moves.
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "backend_test_support.h"

namespace tavro::backendtest {
namespace {

// Two befriended players exchange messages through an in-process service whose clock starts at
// this moment, in milliseconds, and moves only when a test advances it. Tests call Start first,
// since it creates the service, the client and both accounts; Send then stores a message and Drain
// takes out what is waiting. StoredRows looks past the API into the table, so a test can tell a
// message that was never stored from one that is merely not handed out. Long jumps go through
// AdvanceDays, which renews both tickets.
constexpr std::int64_t kStart = 1'700'000'000'000;

// `times` counts pieces, not bytes: a two-byte character repeated 1000 times gives 2000 bytes.
std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

class Mailbox : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A skip in the base SetUp returns only from that function, so without this line the database
    // would still be opened.
    if (IsSkipped()) return;
    db_ = std::make_unique<TestDatabase>(GetParam());
  }
  // Tests that send more than 20 messages at one moment pass 0, which they rely on to lift the
  // limit.
  void Start(double messagesPerMinute = 20) {
    backendsvc::BackendSettings settings = FastSettings();
    settings.messagesPerMinute = messagesPerMinute;
    service_ = StartInProcess(*db_, settings, clock_);
    api_ = std::make_unique<InProcessApiClient>(*service_);
    a_ = RegisterPlayer(*api_, "mail_a");
    b_ = RegisterPlayer(*api_, "mail_b");
    MakeFriends(a_, b_);
  }
  void MakeFriends(const Player& asker, const Player& other) {
    // The asker writes both halves of the request (2 on its own side, 1 on the other), then the
    // other player sets both halves to 0. Each row is sent with its caller's ticket, and the order
    // matters because the answer follows the request.
    for (const auto& [caller, id, friendId, tag] :
         {std::tuple{&asker, asker.playerId, other.playerId, 2}, std::tuple{&asker, other.playerId, asker.playerId, 1},
          std::tuple{&other, other.playerId, asker.playerId, 0},
          std::tuple{&other, asker.playerId, other.playerId, 0}}) {
      ASSERT_EQ(
          api_->Call("SetFriendStatus", {{"id", id}, {"friendId", friendId}, {"tag", tag}}, caller->ticket).code(), 0);
    }
  }
  ApiResult Send(const Player& from, const std::string& to, const std::string& text) {
    return api_->Post("/v1/messages", {{"to", to}, {"text", text}}, from.ticket);
  }
  // Reading empties the mailbox, so a test must keep the result if it wants to look at it twice.
  json Drain(const Player& who) {
    ApiResult answer = api_->Get("/v1/messages", who.ticket);
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    return answer.body["messages"];
  }
  // Days later the tickets have long expired: both sign in again.
  void AdvanceDays(int days) {
    clock_->AdvanceSeconds(days * 24 * 3600);
    // Pointers, so that the new tickets end up in the members and not in copies.
    for (Player* p : {&a_, &b_}) {
      ApiResult login = api_->Post("/v1/sessions", {{"username", p->username}, {"password", "password1"}});
      ASSERT_EQ(login.status, 200) << login.body.dump();
      p->ticket = login.body["sessionTicket"].get<std::string>();
    }
  }
  // Counts the rows of all recipients, expired ones included.
  std::int64_t StoredRows() {
    return backendsvc::ReadTx(service_->database(), [](backendsvc::SqlTransaction& tx) {
      return tx.Query("SELECT COUNT(*) FROM private_messages").front().Int(0);
    });
  }

  // Members are destroyed from the last to the first, so the client goes before the service it
  // uses, and the service before its database.
  std::shared_ptr<backendsvc::ManualClock> clock_ = std::make_shared<backendsvc::ManualClock>(kStart);
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<backendsvc::BackendService> service_;
  std::unique_ptr<InProcessApiClient> api_;
  Player a_, b_;
};

INSTANTIATE_TEST_SUITE_P(Engines, Mailbox, ::testing::ValuesIn(AllEngines()));

TEST_P(Mailbox, KeptUntilDrainedThenGoneWithTheSenderStamped) {
  Start();
  // What the body claims about the sender is not what the recipient reads.
  ApiResult first = api_->Post(
      "/v1/messages", {{"to", b_.playerId}, {"text", "/hi"}, {"from", "someone"}, {"fromName", "admin"}}, a_.ticket);
  ASSERT_EQ(first.status, 200) << first.body.dump();
  // Sets the two messages five seconds apart, so that their order does not rest on equal times.
  clock_->AdvanceSeconds(5);
  ASSERT_EQ(Send(a_, b_.playerId, "/second").status, 200);

  json messages = Drain(b_);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["text"], "/hi");
  EXPECT_EQ(messages[1]["text"], "/second");
  EXPECT_EQ(messages[0]["from"], a_.playerId);
  EXPECT_EQ(messages[0]["fromName"], "mail_a");
  // kStart as text: 1700000000 seconds after the epoch. The second message, five seconds later,
  // leaves this one unchanged.
  EXPECT_EQ(messages[0]["sentAt"], "2023-11-14T22:13:20Z");
  EXPECT_NE(messages[0]["id"], messages[1]["id"]);
  EXPECT_TRUE(Drain(b_).empty()) << "a drained message is never answered again";
  EXPECT_TRUE(Drain(a_).empty()) << "the sender's own mailbox holds nothing";
}

TEST_P(Mailbox, TwoDrainsAtOnceHandOutEachMessageOnce) {
  Start(0);
  constexpr int kMessages = 60;
  for (int i = 0; i < kMessages; ++i) ASSERT_EQ(Send(a_, b_.playerId, "/m" + std::to_string(i)).status, 200);
  // Each thread appends to its own array and the vector is full-sized before they start, so no
  // lock is needed. Four threads with three rounds make twelve drains competing for 60 messages.
  std::vector<json> answers(4, json::array());
  std::vector<std::thread> drains;
  for (auto& answer : answers) {
    drains.emplace_back([&] {
      for (int round = 0; round < 3; ++round) {
        const ApiResult drained = api_->Get("/v1/messages", b_.ticket);
        if (drained.status != 200) ADD_FAILURE() << drained.body.dump();
        for (const auto& message : drained.body["messages"]) answer.push_back(message);
      }
    });
  }
  for (auto& drain : drains) drain.join();
  // A multiset keeps repeats: a message handed out twice raises its count to 2, and a lost one
  // leaves it at 0.
  std::multiset<std::string> seen;
  for (const auto& answer : answers) {
    for (const auto& message : answer) seen.insert(message["text"].get<std::string>());
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kMessages));
  for (int i = 0; i < kMessages; ++i) EXPECT_EQ(seen.count("/m" + std::to_string(i)), 1u) << i;
}

TEST_P(Mailbox, RefusedMessagesStoreNothing) {
  Start();
  Player stranger = RegisterPlayer(*api_, "mail_c");
  Player asked = RegisterPlayer(*api_, "mail_d");
  // A request that was never answered is not a friendship.
  ASSERT_EQ(
      api_->Call("SetFriendStatus", {{"id", a_.playerId}, {"friendId", asked.playerId}, {"tag", 2}}, a_.ticket).code(),
      0);
  // The other half of the request is also written by a_, as in MakeFriends, but mail_d never sets
  // either half to 0.
  ASSERT_EQ(
      api_->Call("SetFriendStatus", {{"id", asked.playerId}, {"friendId", a_.playerId}, {"tag", 1}}, a_.ticket).code(),
      0);
  struct Case {
    const char* label;
    const Player* from;
    std::string to, text;
    int code;
  };
  // The first long text is "/" plus 1000 letters, so 1001 characters. The second is also 1001
  // characters but 2002 bytes, and both get 1411. The empty text and the message to oneself are
  // bad requests (1000), not refusals over friendship.
  const std::vector<Case> cases = {
      {"not friends", &stranger, b_.playerId, "/hello", 1412},
      {"to a non-friend", &a_, stranger.playerId, "/hello", 1412},
      {"request only", &a_, asked.playerId, "/hello", 1412},
      {"1001 characters", &a_, b_.playerId, "/" + Repeat("x", 1000), 1411},
      {"1001 two-byte characters", &a_, b_.playerId, Repeat("\xc3\xa9", 1001), 1411},
      {"empty", &a_, b_.playerId, "", 1000},
      {"to oneself", &a_, a_.playerId, "/me", 1000},
      {"unknown recipient", &a_, "0000000000000000", "/who", 1001},
  };
  for (const auto& c : cases) EXPECT_EQ(Send(*c.from, c.to, c.text).code(), c.code) << c.label;
  EXPECT_EQ(api_->Post("/v1/messages", {{"to", b_.playerId}, {"text", "/x"}}, "").code(), 1074);
  EXPECT_EQ(StoredRows(), 0);

  // Exactly 1000 characters in 2000 bytes. It comes after the row count because it does store a
  // row.
  EXPECT_EQ(Send(a_, b_.playerId, Repeat("\xc3\xa9", 1000)).status, 200) << "the limit counts characters, not bytes";
  // The recipient ends the friendship, and the sender, who did nothing, is refused from then on.
  api_->Call("RemoveFriend", {{"friendId", a_.playerId}}, b_.ticket);
  EXPECT_EQ(Send(a_, b_.playerId, "/after removal").code(), 1412) << "a removed friend is refused";
}

TEST_P(Mailbox, AFullMailboxRefusesUntilDrained) {
  Start(0);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(Send(a_, b_.playerId, "/n").status, 200) << i;
  // Message 201. The clock has not moved and the rate limit is off, so only the full mailbox can
  // refuse it.
  ApiResult full = Send(a_, b_.playerId, "/one too many");
  EXPECT_EQ(full.code(), 1410);
  EXPECT_EQ(full.status, 409);
  EXPECT_EQ(Drain(b_).size(), 200u);
  EXPECT_EQ(Send(a_, b_.playerId, "/room again").status, 200);
}

TEST_P(Mailbox, MessagesExpireAfterThirtyDays) {
  Start();
  ASSERT_EQ(Send(a_, b_.playerId, "/old").status, 200);
  AdvanceDays(29);
  ASSERT_EQ(Send(a_, b_.playerId, "/recent").status, 200);
  // Now "/old" is exactly 30 days old and "/recent" one day, so the boundary itself already counts
  // as expired.
  AdvanceDays(1);
  json messages = Drain(b_);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["text"], "/recent");

  ASSERT_EQ(Send(a_, b_.playerId, "/never read").status, 200);
  AdvanceDays(30);
  // Called directly and without a drain before it, so the empty table can only be the work of the
  // purge.
  service_->PurgeExpiredMessages();
  EXPECT_EQ(StoredRows(), 0) << "expired messages are purged without a drain";
}

TEST_P(Mailbox, SendersAreRateLimited) {
  Start();
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Send(a_, b_.playerId, "/burst").status, 200) << i;
  EXPECT_EQ(Send(a_, b_.playerId, "/too fast").code(), 1199);
  EXPECT_EQ(Send(b_, a_.playerId, "/others still may").status, 200);
  // 20 a minute is one every 3 seconds, so this step earns back a single message.
  clock_->AdvanceSeconds(3);
  EXPECT_EQ(Send(a_, b_.playerId, "/one more a few seconds later").status, 200);
}

}  // namespace
}  // namespace tavro::backendtest
