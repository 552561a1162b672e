// The service core on its own: a recording sink stands in for the transport.
#include "services/roomd/room_service.h"

#include "protocol/codec.h"
#include "protocol/session_ticket.h"
#include "services/roomd/service_metrics.h"
#include "tests/roomd/recording_sink.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace tavro::roomd {
namespace {

using namespace protocol;

// What the service logs while one of these lives, one entry per line.
class CapturedLog {
 public:
  // Replaces the process-wide default logger, so log output of other code in that time lands here
  // as well. The logger's sink holds a reference to `text_` and must not be used after this object
  // is gone.
  CapturedLog() : previous_(spdlog::default_logger()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_st>(text_);
    // Level and message only. Without a timestamp, tests can compare whole lines.
    sink->set_pattern("[%l] %v");
    auto logger = std::make_shared<spdlog::logger>("captured", sink);
    logger->set_level(spdlog::level::info);
    spdlog::set_default_logger(logger);
  }
  // Runs before the members are destroyed, so the old logger is back in place before `text_` goes.
  ~CapturedLog() { spdlog::set_default_logger(previous_); }

  std::string Text() const { return text_.str(); }

  // Splits at real line breaks. A newline that got into the log unescaped would therefore show up
  // as an extra line.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(text_.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::shared_ptr<spdlog::logger> previous_;
  std::ostringstream text_;
};

// Names are taken from Hello without a ticket unless a derived fixture changes that. `sink` is
// declared before `service`, which refers to it, so it is destroyed after it.
class RoomServiceTest : public ::testing::Test {
 protected:
  explicit RoomServiceTest(std::function<void(RoomServiceSettings&)> tune = {}) {
    RoomServiceSettings settings;
    settings.verifyTickets = false;  // identity is covered end to end; here names come from Hello
    // `tune` runs after the defaults are set and before the service is built, so a derived fixture
    // can override anything, even switch ticket checks on again.
    if (tune) tune(settings);
    service = std::make_unique<RoomService>(settings, sink);
  }

  // The name also serves as the user id. Connecting the same name twice therefore counts as one
  // user with two connections, and the first is replaced.
  PeerId Connect(const std::string& name, const std::string& version = "v1") {
    const PeerId peer = nextPeer++;
    service->OnConnect(peer, "10.0.0.1:4000");
    Send(peer, Hello{"", name, name, version});
    return peer;
  }

  // Connects `name` and puts it in room "R" (created by the first).
  PeerId InRoom(const std::string& name) {
    // Actor numbers follow the order of these calls: the first caller creates the room and becomes
    // actor 1 and master, the next is actor 2. The choice rests on RoomCount, so a test that makes
    // other rooms can't rely on it.
    const PeerId peer = Connect(name);
    if (service->RoomCount() == 0) {
      Send(peer, CreateRoom{"R", 0, true, true, {}, {}, {}, ""});
    } else {
      Send(peer, JoinRoom{"R", {}, ""});
    }
    return peer;
  }

  // Encodes like a client would. The channel matters, as some kinds are refused when sent
  // unreliably.
  void Send(PeerId peer, const Message& message, Channel channel = Channel::Reliable) {
    const Bytes bytes = Encode(message);
    service->OnMessage(peer, channel, bytes);
  }

  RecordingSink sink;
  std::unique_ptr<RoomService> service;
  PeerId nextPeer = 1;
};

TEST_F(RoomServiceTest, AMessageClaimingAnotherSenderIsStampedWithTheRealOne) {
  const PeerId a = InRoom("A");  // actor 1
  const PeerId b = InRoom("B");  // actor 2
  const PeerId c = InRoom("C");  // actor 3
  const int impostor = 1;
  // This call is meant for everyone but B, while the next one is aimed at actor 3 alone. That is
  // why A ends up with one call and C with two.
  Send(b, RpcCall{impostor, 0, RpcTarget::Others, 0, 5, "DoDamage", {100}});
  Send(b, RpcCall{impostor, 0, RpcTarget::Player, 3, 5, "DoDamage", {100}});
  // B writes into the table of player 1. This is allowed and relayed, but with B's own number as
  // the sender.
  Send(b, PlayerPropertyChange{impostor, 1, "Kills", 99});
  Send(b, CustomEvent{impostor, RpcTarget::Others, 0, 1, {1, 2}});
  Send(b, DestroyView{impostor, 1001});  // A's view id: not B's to destroy

  for (PeerId receiver : {a, c}) {
    // The claimed number 1 must have been replaced by 2, B's actor number, in whatever was
    // relayed.
    for (const auto& call : sink.Received<RpcCall>(receiver)) EXPECT_EQ(call.sender, 2);
    for (const auto& change : sink.Received<PlayerPropertyChange>(receiver)) EXPECT_EQ(change.sender, 2);
    for (const auto& event : sink.Received<CustomEvent>(receiver)) EXPECT_EQ(event.sender, 2);
    EXPECT_TRUE(sink.Received<DestroyView>(receiver).empty());
  }
  EXPECT_EQ(sink.Received<RpcCall>(a).size(), 1u);
  EXPECT_EQ(sink.Received<RpcCall>(c).size(), 2u);
  EXPECT_EQ(sink.Received<PlayerPropertyChange>(a).size(), 1u) << "any player may write any player's table";
}

TEST_F(RoomServiceTest, OnlyTheMasterWritesTheRoomTableAndFlags) {
  const PeerId a = InRoom("A");  // the master
  const PeerId b = InRoom("B");
  Send(b, RoomPropertyChange{1, "RoundState", std::string("EndRound")});  // even claiming to be A
  Send(b, SetRoomFlags{false, false});
  Send(a, RoomPropertyChange{0, "RoundState", std::string("BeforeRound")});
  // Hands the master's role to actor 2. From here the same kind of write is dropped from A and
  // accepted from B.
  Send(a, SetMaster{2});
  Send(a, RoomPropertyChange{0, "RoundState", std::string("StartRound")});  // too late: no longer the master
  Send(b, RoomPropertyChange{0, "Round", 1});

  std::vector<std::string> seenByA;
  for (const auto& change : sink.Received<RoomPropertyChange>(a)) {
    seenByA.push_back(fmt::format("{} {}={}", change.sender, change.key, protocol::ToString(change.value)));
  }
  // A sees its own write too, so the service sends an accepted room change back to its author. B's
  // early write and A's late one are absent.
  EXPECT_THAT(seenByA, ::testing::ElementsAre("1 RoundState=\"BeforeRound\"", "2 Round=1"));
  EXPECT_TRUE(sink.Received<RoomFlagsChanged>(a).empty());
  // B's property write, B's flags and A's write after the handover.
  EXPECT_EQ(service->Stats().notMaster, 3u);
}

TEST_F(RoomServiceTest, ObjectsMayOnlyBeCreatedUnderOnesOwnViewIdsAndDestroyedByTheOwner) {
  const PeerId a = InRoom("A");
  const PeerId b = InRoom("B");
  // Actor 1 uses ids from 1001 and actor 2 from 2001, a thousand numbers apart. The three attempts
  // by B below all fall outside B's own object ids.
  Send(a, Instantiation{0, 0, 1001, "Player", {}, {1, 0, 0, 0}, {}});
  Send(b, Instantiation{0, 0, 1002, "Player", {}, {1, 0, 0, 0}, {}});  // in A's range
  Send(b, Instantiation{0, 0, 2000, "Player", {}, {1, 0, 0, 0}, {}});  // not an object id
  Send(b, Instantiation{0, 0, 1001, "Player", {}, {1, 0, 0, 0}, {}});  // taken
  Send(b, DestroyView{2, 1001});
  const auto seenByB = sink.Received<Instantiation>(b);
  ASSERT_EQ(seenByB.size(), 1u);
  EXPECT_EQ(seenByB[0].owner, 1);
  EXPECT_TRUE(sink.Received<Instantiation>(a).empty());
  // The three instantiations are counted here. The attempt to destroy A's object is dropped too,
  // but doesn't raise this counter.
  EXPECT_EQ(service->Stats().malformed, 3u);
  EXPECT_TRUE(sink.Received<DestroyView>(a).empty());
}

TEST_F(RoomServiceTest, BadMessagesAreDroppedAndCountedAndARepeatOffenderIsDisconnected) {
  // Each case below sends one of these until the connection is closed. The two large ones go over
  // the size limit of their own channel; 1300 characters are already too many for the unreliable
  // one.
  const Bytes oversizedReliable = Encode(RpcCall{0, 0, RpcTarget::Others, 0, 1, "M", {std::string(5000, 'x')}});
  const Bytes oversizedDatagram = Encode(ViewState{0, 0, 1001, {std::string(1300, 'x')}});
  const Bytes garbage = {0x93, 0xC1, 0xFF, 0x00};
  // Welcome goes from the service to a client, so it decodes well but is still a fault when a
  // client sends it.
  const Bytes serviceKind = Encode(Welcome{"x", "x", 0});
  const Bytes unreliableControl = Encode(RoomPropertyChange{0, "k", 1});
  const struct {
    const char* what;
    const Bytes* bytes;
    Channel channel;
    // A pointer to a member lets each row name the counter that must rise, so the loop below can
    // serve all five cases.
    std::uint64_t RoomServiceStats::*counter;
  } cases[] = {
      {"oversized reliable", &oversizedReliable, Channel::Reliable, &RoomServiceStats::oversized},
      {"oversized datagram", &oversizedDatagram, Channel::Unreliable, &RoomServiceStats::oversized},
      {"malformed", &garbage, Channel::Reliable, &RoomServiceStats::malformed},
      {"service-side kind", &serviceKind, Channel::Reliable, &RoomServiceStats::malformed},
      {"control sent unreliably", &unreliableControl, Channel::Unreliable, &RoomServiceStats::malformed},
  };
  const int limit = service->Settings().faultLimit;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The names carry the case, because a repeated name would replace the earlier connection.
    // Watchers stay in the room, so it lives on through all cases.
    const PeerId watcher = InRoom(std::string("W-") + c.what);
    const PeerId offender = InRoom(std::string("O-") + c.what);
    const auto before = service->Stats().*c.counter;
    const auto disconnectsBefore = service->Stats().faultDisconnects;
    // One fault short of the limit: the faults are counted, but the connection must still be open.
    // The next one closes it.
    for (int i = 0; i < limit - 1; ++i) service->OnMessage(offender, c.channel, *c.bytes);
    EXPECT_EQ(service->Stats().*c.counter, before + limit - 1);
    EXPECT_FALSE(sink.closed.contains(offender));
    service->OnMessage(offender, c.channel, *c.bytes);
    EXPECT_TRUE(sink.closed.contains(offender));
    EXPECT_EQ(service->Stats().faultDisconnects, disconnectsBefore + 1);
    const auto goodbye = sink.Received<Goodbye>(offender);
    ASSERT_EQ(goodbye.size(), 1u);
    EXPECT_EQ(goodbye[0].reason, CloseReason::TooManyFaults);
    EXPECT_TRUE(sink.Received<RpcCall>(watcher).empty());
    EXPECT_FALSE(sink.Received<PlayerLeft>(watcher).empty()) << "the room saw the offender go";
  }
}

TEST_F(RoomServiceTest, AFlooderIsDroppedThenDisconnectedWhileTheRoomCarriesOn) {
  const PeerId a = InRoom("A");
  const PeerId flooder = InRoom("Flooder");
  const PeerId c = InRoom("C");
  // Sets the time once. No Tick follows inside the loop, so the sender's allowance isn't refilled
  // and just the burst gets through.
  service->Tick(1.0);
  // Stops as soon as the service closes the flooder; 300 is an upper bound in case it never does.
  for (int i = 0; i < 300 && !sink.closed.contains(flooder); ++i) {
    Send(flooder, RpcCall{0, 0, RpcTarget::Others, 0, 1, "Spam", {i}});
  }
  EXPECT_TRUE(sink.closed.contains(flooder));
  EXPECT_GT(service->Stats().overRate, 0u);
  const auto spam = sink.Received<RpcCall>(a).size();
  EXPECT_GT(spam, 0u);
  EXPECT_LE(spam, 60u) << "no more than the burst allowance got through";

  // Half a second later C, who is actor 3, sends as usual: one member's flood must not use up what
  // the others may send.
  service->Tick(1.5);
  Send(c, RpcCall{0, 0, RpcTarget::Others, 0, 1, "Hello", {}});
  const auto atA = sink.Received<RpcCall>(a);
  ASSERT_FALSE(atA.empty());
  EXPECT_EQ(atA.back().method, "Hello");
  EXPECT_EQ(atA.back().sender, 3);
  EXPECT_EQ(sink.Received<PlayerLeft>(a).back().actorNumber, 2);
}

TEST_F(RoomServiceTest, ASteadySenderWithinTheRateLosesNothing) {
  const PeerId a = InRoom("A");
  const PeerId b = InRoom("B");
  int sent = 0;
  // Adding 0.02 over and over isn't exact, so the number of passes isn't assumed. `sent` counts
  // them and the check compares against it.
  for (double t = 0; t < 5.0; t += 0.02) {  // 50 messages a second
    service->Tick(t);
    Send(b, RpcCall{0, 0, RpcTarget::Others, 0, 1, "Tick", {sent++}});
  }
  EXPECT_EQ(sink.Received<RpcCall>(a).size(), static_cast<std::size_t>(sent));
  EXPECT_EQ(service->Stats().overRate, 0u);
}

TEST_F(RoomServiceTest, AConnectionMustIntroduceItselfFirstAndInTime) {
  const PeerId eager = nextPeer++;
  service->OnConnect(eager);
  // Anything other than Hello as the first message closes the connection at once, without waiting
  // for faults to add up.
  Send(eager, JoinLobby{});
  EXPECT_TRUE(sink.closed.contains(eager));

  const PeerId silent = nextPeer++;
  service->OnConnect(silent);
  // One second before the limit the connection stays open, and one second after it is closed. The
  // clock started at 0, when it connected.
  service->Tick(service->Settings().helloTimeoutSeconds - 1);
  EXPECT_FALSE(sink.closed.contains(silent));
  service->Tick(service->Settings().helloTimeoutSeconds + 1);
  EXPECT_TRUE(sink.closed.contains(silent));
  // Both are gone although OnDisconnect was never called: closing from the service's side removes
  // the peer itself.
  EXPECT_EQ(service->PeerCount(), 0u);
}

TEST_F(RoomServiceTest, ARoomEndsWithItsLastPlayerAndItsNameIsFreeAgain) {
  const PeerId a = InRoom("A");
  const PeerId b = InRoom("B");
  // A leaves but stays connected and can create a room later. B keeps the first room open until it
  // disconnects.
  Send(a, LeaveRoom{});
  EXPECT_EQ(service->RoomCount(), 1u);
  service->OnDisconnect(b);
  EXPECT_EQ(service->RoomCount(), 0u);
  Send(a, CreateRoom{"R", 0, true, true, {}, {}, {}, ""});
  // The creator gets JoinedRoom as well, so A has one for each of its two rooms.
  EXPECT_EQ(sink.Received<JoinedRoom>(a).size(), 2u);
  EXPECT_TRUE(sink.Received<OperationFailed>(a).empty());
}

TEST_F(RoomServiceTest, AVersionsLobbyEndsWithItsLastConnection) {
  for (int i = 0; i < 3000; ++i) {
    // Pads the number with zeros on the left to 64 characters, so each pass uses a version not
    // seen before.
    const std::string version = fmt::format("{:0>64}", i);  // as long as a version may be
    const PeerId creator = Connect(fmt::format("A{}", i), version);
    const PeerId browser = Connect(fmt::format("B{}", i), version);
    Send(creator, CreateRoom{"R", 0, true, true, {}, {}, {}, ""});
    Send(browser, JoinLobby{});
    service->Tick(i * 0.01);
    // Exactly one, in each pass. A version left over from the pass before would make it two.
    ASSERT_EQ(service->VersionCount(), 1u);
    // The room's creator goes first, and a tick follows while the browser is still in the lobby.
    // The version has to survive that and end with the browser.
    service->OnDisconnect(creator);
    service->Tick(i * 0.01 + 0.005);
    service->OnDisconnect(browser);
  }
  EXPECT_EQ(service->VersionCount(), 0u);
  EXPECT_EQ(service->RoomCount(), 0u);
  EXPECT_EQ(service->PeerCount(), 0u);
  EXPECT_EQ(service->SessionCount(), 0u);
  EXPECT_EQ(service->Stats().refusedVersions, 0u);
}

TEST_F(RoomServiceTest, ANewConnectionOfAUserReplacesItsEarlierOne) {
  const PeerId watcher = InRoom("W");
  const PeerId first = InRoom("A");
  // The same name means the same user, so this connection pushes out the one that is still in the
  // room.
  const PeerId second = Connect("A");
  EXPECT_TRUE(sink.closed.contains(first));
  const auto goodbye = sink.Received<Goodbye>(first);
  ASSERT_EQ(goodbye.size(), 1u);
  EXPECT_EQ(goodbye[0].reason, CloseReason::DuplicateSession);
  ASSERT_EQ(sink.Received<PlayerLeft>(watcher).size(), 1u) << "the room saw the earlier connection go";
  // The replacement doesn't inherit the place in the room and has to join again.
  Send(second, JoinRoom{"R", {}, ""});
  Send(second, RpcCall{0, 0, RpcTarget::Others, 0, 1, "Hi", {}});
  ASSERT_EQ(sink.Received<RpcCall>(watcher).size(), 1u);
  // W was 1 and the earlier A was 2. The number 2 isn't given out again, so the returning player
  // is 3.
  EXPECT_EQ(sink.Received<RpcCall>(watcher)[0].sender, 3);

  std::vector<PeerId> many;
  // Every connection replaces the one before it, so after forty of them a single M is left.
  for (int i = 0; i < 40; ++i) many.push_back(Connect("M"));
  for (std::size_t i = 0; i + 1 < many.size(); ++i) {
    EXPECT_TRUE(sink.closed.contains(many[i]));
    EXPECT_EQ(sink.Received<Goodbye>(many[i]).at(0).reason, CloseReason::DuplicateSession);
  }
  EXPECT_FALSE(sink.closed.contains(many.back()));
  EXPECT_EQ(service->PeerCount(), 3u) << "W, the newer A and the last M";
  EXPECT_EQ(service->SessionCount(), 3u);

  service->OnDisconnect(many.back());
  EXPECT_EQ(service->SessionCount(), 2u);
  // No earlier M is connected now, so nothing is replaced, and the unrelated second A must be left
  // alone too.
  const PeerId again = Connect("M");  // the user's record went with its connection
  EXPECT_FALSE(sink.closed.contains(again));
  EXPECT_FALSE(sink.closed.contains(second));
}

TEST_F(RoomServiceTest, ClientTextCannotForgeLogLines) {
  CapturedLog log;
  // Line breaks in a user name or version are accepted here, so the log has to escape them. In
  // room names they lead to a refusal.
  const PeerId eve = Connect("Eve\n[info] roomd: Admin", "v1\r");
  Send(eve, CreateRoom{"R1\n[info] forged", 0, true, true, {}, {}, {}, ""});
  Send(eve,
       CreateRoom{std::string("R2\xc2\x85") + "[info] forged", 0, true, true, {}, {}, {}, ""});  // U+0085, next line
  const auto refused = sink.Received<OperationFailed>(eve);
  ASSERT_EQ(refused.size(), 2u);
  for (const auto& failure : refused) {
    EXPECT_EQ(failure.operation, Operation::CreateRoom);
    EXPECT_EQ(failure.code, ErrorCode::InvalidRoomName);
  }
  EXPECT_EQ(service->RoomCount(), 0u);

  Send(eve, CreateRoom{"Eve's \"best\" room", 0, true, true, {}, {}, {}, ""});
  EXPECT_EQ(service->RoomCount(), 1u) << "quotes are fine in a name";
  service->OnDisconnect(eve);

  const auto lines = log.Lines();
  // `rfind` with position 0 tests whether the line starts with this text. A line made from client
  // text would start with "[info] roomd: Admin" or "[info] forged" and fail.
  for (const auto& line : lines) EXPECT_EQ(line.rfind("[info] roomd: event=", 0), 0u) << line;
  // In these raw strings `\n` is a backslash and an n, the escaped form expected in the log. Other
  // lines may appear as well, since the match is for a superset in any order.
  EXPECT_THAT(
      lines,
      ::testing::IsSupersetOf({
          R"([info] roomd: event=connection_accepted peer=1 address=10.0.0.1:4000 user="Eve\n[info] roomd: Admin" version="v1\r")",
          R"([info] roomd: event=operation_refused peer=1 user="Eve\n[info] roomd: Admin" operation=CreateRoom room="R1\n[info] forged" code=32767 error=InvalidRoomName)",
          R"([info] roomd: event=room_created room="Eve's \"best\" room" version="v1\r" creator="Eve\n[info] roomd: Admin" max_players=0 password=no)",
          R"([info] roomd: event=room_closed room="Eve's \"best\" room" version="v1\r" lifetime_seconds=0.000)",
          R"([info] roomd: event=connection_closed peer=1 user="Eve\n[info] roomd: Admin" cause=client_left)",
      }));
}

TEST_F(RoomServiceTest, APasswordRoomAdmitsOnlyTheExactText) {
  // A room without a password ignores what was typed. With one, the text must match in full: case,
  // length and a shared beginning all count.
  const struct {
    const char* what;
    std::string password;
    std::string typed;
    bool joins;
  } cases[] = {
      {"open room, nothing typed", "", "", true},   {"open room, something typed", "", "anything", true},
      {"nothing typed", "Sesame", "", false},       {"wrong text", "Sesame", "Wrong!", false},
      {"other case", "Sesame", "sesame", false},    {"the password and more", "Sesame", "Sesame1", false},
      {"a prefix of it", "Sesame", "Sesam", false}, {"the password", "Sesame", "Sesame", true},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own room and its own user names, so no case sees the players or failures
    // of another.
    const std::string room = fmt::format("Room{}", index++);
    const PeerId creator = Connect("Creator-" + room);
    Send(creator, CreateRoom{room, 0, true, true, {}, {}, {}, c.password});
    const PeerId joiner = Connect("Joiner-" + room);
    Send(joiner, JoinRoom{room, {}, c.typed});
    EXPECT_EQ(sink.Received<JoinedRoom>(joiner).size(), c.joins ? 1u : 0u);
    const auto refused = sink.Received<OperationFailed>(joiner);
    if (c.joins) {
      EXPECT_TRUE(refused.empty());
    } else {
      ASSERT_EQ(refused.size(), 1u);
      EXPECT_EQ(refused[0].operation, Operation::JoinRoom);
      EXPECT_EQ(refused[0].code, ErrorCode::WrongPassword);
      EXPECT_TRUE(sink.Received<PlayerEntered>(creator).empty()) << "the room never saw the refused joiner";
    }
  }
}

TEST_F(RoomServiceTest, ThePasswordStaysWithTheService) {
  const std::string password = "hunter2-Opensesame";
  const std::string wrong = "hunter3-Guessing";
  CapturedLog log;
  const PeerId browser = Connect("Browser");
  // Is in the lobby before the room exists, so it learns of the room through an update. The late
  // browser joins when the room is already listed.
  Send(browser, JoinLobby{});
  const PeerId creator = Connect("Creator");
  Send(creator, CreateRoom{"Locked",
                           8,
                           true,
                           true,
                           {{"MapName", std::string("House")}, {"RoundDuration", 300}},
                           {"MapName", "RoundDuration"},
                           {},
                           password});
  service->Tick(0.1);
  const PeerId lateBrowser = Connect("Late");
  Send(lateBrowser, JoinLobby{});  // gets the whole list rather than a change
  const PeerId guesser = Connect("Guesser");
  // The wrong text must stay out of packets and logs just as the right one must, as it may be
  // close to the password.
  Send(guesser, JoinRoom{"Locked", {}, wrong});
  const PeerId friendOfCreator = Connect("Friend");
  Send(friendOfCreator, JoinRoom{"Locked", {}, password});
  Send(creator, RoomPropertyChange{0, "RoundState", std::string("BeforeRound")});
  service->Tick(0.2);

  // Both ways of getting the list are checked. Viewers may learn that there is a password, through
  // `hasPassword`, but not what it is.
  for (const PeerId viewer : {browser, lateBrowser}) {
    const auto updates = sink.Received<RoomListUpdate>(viewer);
    ASSERT_FALSE(updates.empty());
    const RoomInfo& listed = updates.front().rooms.at(0);
    EXPECT_EQ(listed.name, "Locked");
    EXPECT_TRUE(listed.hasPassword);
    EXPECT_EQ(listed.properties.size(), 2u) << "only the lobby's keys";
  }
  for (const PeerId member : {creator, friendOfCreator}) {
    const auto joined = sink.Received<JoinedRoom>(member);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_FALSE(joined[0].properties.contains("Pass"));
    // Looks at the values too, so the password would be found under whatever key it was stored.
    for (const auto& [key, value] : joined[0].properties) EXPECT_NE(value, PropertyValue(password)) << key;
  }
  // Searches byte by byte and works for packets and for text alike.
  const auto contains = [](const auto& haystack, const std::string& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
  };
  // Goes through the encoded packets of all peers and not the decoded messages, so text in a field
  // that decoding ignores is found as well.
  for (const auto& packet : sink.wire) {
    EXPECT_FALSE(contains(packet, password)) << "a packet to a client carries the password";
    EXPECT_FALSE(contains(packet, wrong)) << "a packet to a client carries the text a guesser typed";
  }
  EXPECT_FALSE(contains(log.Text(), password));
  EXPECT_FALSE(contains(log.Text(), wrong));
  // The log line shows only whether there is a password.
  EXPECT_TRUE(contains(log.Text(), R"(room="Locked" version="v1" creator="Creator" max_players=8 password=yes)"));
  EXPECT_TRUE(
      contains(log.Text(), R"(user="Guesser" operation=JoinRoom room="Locked" code=32750 error=WrongPassword)"));
  // The metrics page is another way out of the service, so its full text is searched as well.
  MetricsBoard board;
  board.Publish(*service, 0, 0, service->Now());
  EXPECT_FALSE(contains(RenderPrometheus(board.Latest()), password));
}

TEST_F(RoomServiceTest, AShutdownSaysGoodbyeToEveryConnectionAndTurnsNewcomersAway) {
  const PeerId player = InRoom("A");
  const PeerId browser = Connect("B");
  Send(browser, JoinLobby{});
  // Connected but never sent Hello. It must get its goodbye all the same.
  const PeerId unintroduced = nextPeer++;
  service->OnConnect(unintroduced);
  service->Shutdown();
  for (const PeerId peer : {player, browser, unintroduced}) {
    EXPECT_TRUE(sink.closed.contains(peer));
    const auto goodbye = sink.Received<Goodbye>(peer);
    ASSERT_EQ(goodbye.size(), 1u);
    EXPECT_EQ(goodbye[0].reason, CloseReason::ServerShutdown);
  }
  EXPECT_EQ(service->PeerCount(), 0u);
  EXPECT_EQ(service->RoomCount(), 0u);
  // The three connections open at the time of the shutdown, counted under that cause.
  EXPECT_EQ(service->Stats().closed[static_cast<std::size_t>(CloseCause::Shutdown)], 3u);

  // After a shutdown a newcomer is closed with the same reason and never gets a Welcome, even
  // though its Hello is in order.
  const PeerId late = Connect("C");
  EXPECT_TRUE(sink.closed.contains(late));
  EXPECT_TRUE(sink.Received<Welcome>(late).empty());
  EXPECT_EQ(sink.Received<Goodbye>(late).at(0).reason, CloseReason::ServerShutdown);
}

// A fixed seed gives the same pair on each call, so the public key in the settings fits the secret
// key used in SignedIn without storing either.
protocol::TicketKeyPair TestKeys() { return TicketKeyPairFromSeed(TicketSeed{9}); }

// Switches ticket checks back on through `tune`. That function runs while the base class is being
// built, before this class has members, so it uses TestKeys() and constants alone.
class RoomServiceCloseTest : public RoomServiceTest {
 protected:
  RoomServiceCloseTest()
      : RoomServiceTest([](RoomServiceSettings& s) {
          s.verifyTickets = true;
          s.ticketKey = TestKeys().publicKey;
          s.unixNow = [] { return std::int64_t{1000}; };
        }) {}

  // Connects without introducing itself. The address is the one expected in the log lines about
  // refused introductions.
  PeerId Raw() {
    const PeerId peer = nextPeer++;
    service->OnConnect(peer, "10.0.0.2:5000");
    return peer;
  }

  PeerId SignedIn(const std::string& name, const std::string& version = "v1") {
    // The hello's own name fields are empty, so the identity can come from the ticket alone. It is
    // valid until 2000, and the clock stands at 1000.
    const PeerId peer = Raw();
    Send(peer, Hello{SignTicket({"id-" + name, name, 2000}, TestKeys().secretKey), "", "", version});
    return peer;
  }
};

// Each row brings about one kind of end and returns the peer it happened to. The loop then checks
// the counters and the log in the same way for all of them.
TEST_F(RoomServiceCloseTest, EveryEndOfAConnectionIsCountedAndLoggedWithItsCause) {
  const struct {
    CloseCause cause;
    const char* refusalCode;  // logged as a refused introduction, or null
    std::function<PeerId()> end;
  } cases[] = {
      {CloseCause::ClientLeft, nullptr,
       [this] {
         const PeerId peer = SignedIn("Leaver");
         service->OnDisconnect(peer);
         return peer;
       }},
      {CloseCause::Lost, nullptr,
       [this] {
         const PeerId peer = SignedIn("Tunnel");
         service->OnDisconnect(peer, CloseCause::Lost);
         return peer;
       }},
      {CloseCause::Faults, nullptr,
       [this] {
         const PeerId peer = SignedIn("Noisy");
         const Bytes garbage = {0x93, 0xC1, 0xFF, 0x00};
         for (int i = 0; i < service->Settings().faultLimit; ++i) {
           service->OnMessage(peer, Channel::Reliable, garbage);
         }
         return peer;
       }},
      {CloseCause::ProtocolViolation, nullptr,
       [this] {
         const PeerId peer = Raw();
         Send(peer, JoinLobby{});
         return peer;
       }},
      {CloseCause::TicketRefused, "InvalidTicket",
       [this] {
         const PeerId peer = Raw();
         Send(peer, Hello{"forged", "Admin", "Admin", "v1"});
         return peer;
       }},
      {CloseCause::VersionRefused, "VersionRefused", [this] { return SignedIn("Future", std::string(65, 'v')); }},
      {CloseCause::DuplicateSession, nullptr,
       [this] {
         // The earlier connection is the one that ends, so it is returned. The second stays open,
         // which does no harm because the counters are compared before and after.
         const PeerId first = SignedIn("Twin");
         SignedIn("Twin");
         return first;
       }},
      {CloseCause::HelloTimeout, nullptr,
       [this] {
         const PeerId peer = Raw();
         // The time is taken from Now, so the row works wherever the clock stands when it runs.
         service->Tick(service->Now() + service->Settings().helloTimeoutSeconds + 1);
         return peer;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CauseName(c.cause));
    // A new capture per case, so the search can't hit lines of an earlier one.
    CapturedLog log;
    const auto before = service->Stats().closed;
    const PeerId peer = c.end();
    // The whole table of causes is copied and one entry raised. The comparison then also fails if
    // the same end is counted under a second cause.
    auto expected = before;
    ++expected[static_cast<std::size_t>(c.cause)];
    EXPECT_EQ(service->Stats().closed, expected);
    const std::string text = log.Text();
    // The space after the number matters: without it, peer=1 would also match peer=10.
    const auto closed = text.find(fmt::format("event=connection_closed peer={} ", peer));
    ASSERT_NE(closed, std::string::npos) << text;
    // Cuts the entry out up to its line break, so that the cause can be checked at the very end of
    // the line.
    const std::string line = text.substr(closed, text.find('\n', closed) - closed);
    EXPECT_TRUE(line.ends_with(fmt::format(" cause={}", CauseName(c.cause)))) << line;
    if (c.refusalCode != nullptr) {
      EXPECT_NE(text.find(fmt::format("event=connection_refused peer={} address=10.0.0.2:5000 code={} ", peer,
                                      c.refusalCode)),
                std::string::npos)
          << text;
    }
  }
}

class RoomServiceVersionLimitTest : public RoomServiceTest {
 protected:
  RoomServiceVersionLimitTest() : RoomServiceTest([](RoomServiceSettings& s) { s.maxAppVersions = 2; }) {}
};

TEST_F(RoomServiceVersionLimitTest, ATooLongVersionOrOneVersionTooManyIsRefusedAtIntroduction) {
  // These two take both places the limit allows, so any further version is one too many.
  const PeerId first = Connect("A", "v1");
  const PeerId second = Connect("B", "v2");
  const struct {
    const char* what;
    std::string version;
    bool accepted;
  } cases[] = {
      {"a version already served", "v1", true},
      {"a third version", "v3", false},
      {"65 bytes", std::string(65, 'v'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PeerId peer = Connect(std::string("C-") + c.what, c.version);
    EXPECT_EQ(sink.closed.contains(peer), !c.accepted);
    EXPECT_EQ(sink.Received<Welcome>(peer).size(), c.accepted ? 1u : 0u);
    const auto goodbye = sink.Received<Goodbye>(peer);
    if (!c.accepted) {
      ASSERT_EQ(goodbye.size(), 1u);
      EXPECT_EQ(goodbye[0].reason, CloseReason::VersionRefused);
    }
  }
  EXPECT_EQ(service->Stats().refusedVersions, 2u);
  EXPECT_EQ(service->VersionCount(), 2u);

  service->OnDisconnect(second);  // v2 ends with its only connection, which frees a place
  const PeerId third = Connect("D", "v3");
  EXPECT_FALSE(sink.closed.contains(third));
  EXPECT_EQ(sink.Received<Welcome>(third).size(), 1u);
  EXPECT_FALSE(sink.closed.contains(first));
}

TEST_F(RoomServiceTest, ALeaversBufferedSceneCallsStayForLaterJoinersAndItsOwnObjectsGo) {
  const PeerId a = InRoom("A");  // actor 1
  // B keeps the room open. Without a second player it would end when A leaves, and its kept calls
  // with it.
  InRoom("B");
  Send(a, Instantiation{0, 0, 1001, "Player", {}, {}, {}});
  // This call is on view 1001, which belongs to A, and goes when A's objects go. The two calls
  // below are on view 3, which no player owns, and stay.
  Send(a, RpcCall{0, 0, RpcTarget::AllBuffered, 0, 1001, "SetSkin", {4}});       // on its own character
  Send(a, RpcCall{0, 0, RpcTarget::AllBuffered, 0, 3, "EventProcessing", {0}});  // on a scene object
  Send(a, RpcCall{0, 0, RpcTarget::AllBuffered, 0, 3, "EventProcessing", {2}});
  Send(a, LeaveRoom{});

  const PeerId c = InRoom("C");
  EXPECT_TRUE(sink.Received<Instantiation>(c).empty());
  const auto calls = sink.Received<RpcCall>(c);
  ASSERT_EQ(calls.size(), 2u) << "only the scene's calls are kept, in the order they were sent";
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].viewId, 3);
    EXPECT_EQ(calls[i].sender, 1);
    // The arguments were 0 and 2, so `i * 2` checks both the values and their order. The sender is
    // still actor 1, although that player has left.
    EXPECT_EQ(calls[i].args, RpcArgs{static_cast<int>(i * 2)});
  }
}

TEST_F(RoomServiceTest, ALeaversCallOnAnotherMembersObjectGoesWithTheLeaver) {
  const PeerId a = InRoom("A");  // actor 1
  const PeerId b = InRoom("B");  // actor 2
  Send(b, Instantiation{0, 0, 2001, "Player", {}, {}, {}});
  // The object stays with B, but the call was made by A, so it goes when A leaves. Calls on scene
  // objects are the exception to this.
  Send(a, RpcCall{0, 0, RpcTarget::AllBuffered, 0, 2001, "Hit", {5}});  // on B's character
  Send(b, RpcCall{0, 0, RpcTarget::AllBuffered, 0, 2001, "SetSkin", {4}});
  Send(a, LeaveRoom{});

  const PeerId c = InRoom("C");
  EXPECT_EQ(sink.Received<Instantiation>(c).size(), 1u);
  const auto calls = sink.Received<RpcCall>(c);
  ASSERT_EQ(calls.size(), 1u) << "the leaver's call goes, the owner's stays";
  EXPECT_EQ(calls[0].method, "SetSkin");
  EXPECT_EQ(calls[0].sender, 2);
}

class RoomServiceSceneBufferTest : public RoomServiceTest {
 protected:
  // Two bounds small enough to reach in a few steps: three kept entries for the room and two scene
  // calls apart from them.
  RoomServiceSceneBufferTest()
      : RoomServiceTest([](RoomServiceSettings& s) {
          s.maxBufferedPerRoom = 3;
          s.maxBufferedSceneCalls = 2;
        }) {}
};

TEST_F(RoomServiceSceneBufferTest, KeptSceneCallsHaveTheirOwnBoundAndAreKeptOnce) {
  const PeerId member = InRoom("Member");  // actor 1
  const PeerId griefer = InRoom("Griefer");
  // The calls with 0 and 1 are kept. The one with 2 is over the scene bound and makes `overLimit`
  // 1.
  for (int i = 0; i < 3; ++i) Send(griefer, RpcCall{0, 0, RpcTarget::AllBuffered, 0, 3, "EventProcessing", {i}});
  // Equal to a call already kept, though from another sender. It isn't stored twice and doesn't
  // count as over the limit, but it is still delivered.
  Send(member, RpcCall{0, 0, RpcTarget::AllBuffered, 0, 3, "EventProcessing", {0}});  // the same event again
  EXPECT_EQ(sink.Received<RpcCall>(griefer).size(), 1u) << "a call already kept still reaches the members";
  EXPECT_EQ(service->Stats().overLimit, 1u);
  Send(griefer, LeaveRoom{});

  // The scene's kept calls leave the whole room bound to the characters.
  for (int i = 1; i <= 4; ++i) Send(member, Instantiation{0, 0, 1000 + i, "Player", {}, {}, {}});
  EXPECT_EQ(service->Stats().overLimit, 2u) << "the room bound still holds";

  const PeerId late = InRoom("Late");
  EXPECT_EQ(sink.Received<Instantiation>(late).size(), 3u);
  const auto calls = sink.Received<RpcCall>(late);
  ASSERT_EQ(calls.size(), 2u) << "each scene call is kept once";
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].args, RpcArgs{static_cast<int>(i)});
}

class RoomServiceLimitsTest : public RoomServiceTest {
 protected:
  // Bounds low enough for one test to reach all three: the size of the room table, the kept
  // entries, and the messages of the whole room per second.
  RoomServiceLimitsTest()
      : RoomServiceTest([](RoomServiceSettings& s) {
          s.maxRoomPropertyBytes = 200;
          s.maxBufferedPerRoom = 3;
          s.roomMessagesPerSecond = 10;
        }) {}
};

TEST_F(RoomServiceLimitsTest, TablesBufferAndRoomRateAreBounded) {
  const PeerId a = InRoom("A");
  const PeerId b = InRoom("B");

  Send(a, RoomPropertyChange{0, "Small", std::string(50, 'x')});
  Send(a, RoomPropertyChange{0, "Big", std::string(200, 'x')});    // would pass the table's bound
  Send(a, RoomPropertyChange{0, "Small", std::string(100, 'y')});  // replacing counts only the difference
  const auto changes = sink.Received<RoomPropertyChange>(b);
  // B hears of "Small" twice and never of "Big": a write that doesn't fit is dropped and not
  // passed on.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].key, "Small");

  for (int i = 0; i < 4; ++i) Send(a, RpcCall{0, 0, RpcTarget::AllBuffered, 0, 1001, "Event", {i}});
  EXPECT_EQ(sink.Received<RpcCall>(b).size(), 3u) << "a call the buffer cannot hold is not delivered either";
  // The refused "Big" and the fourth buffered call.
  EXPECT_EQ(service->Stats().overLimit, 2u);

  // Ten room messages a second in all: what is over is dropped without blaming anyone.
  for (int i = 0; i < 5; ++i) {
    Send(a, RpcCall{0, 0, RpcTarget::Others, 0, 1, "Burst", {}});
    Send(b, RpcCall{0, 0, RpcTarget::Others, 0, 1, "Burst", {}});
  }
  // No Tick has run since the start, so the room's allowance was never refilled and the ten calls
  // above run into it.
  EXPECT_GT(service->Stats().roomOverRate, 0u);
  EXPECT_FALSE(sink.closed.contains(a));
  // Gives the room its allowance back, so the next call goes through.
  service->Tick(2.0);
  Send(b, RpcCall{0, 0, RpcTarget::Others, 0, 1, "Later", {}});
  EXPECT_EQ(sink.Received<RpcCall>(a).back().method, "Later");
}

class RoomServiceBudgetTest : public RoomServiceTest {
 protected:
  // Thirty a second lies between what the flooder sends alone, 50, and what the member sends, 5.
  // The room is over its budget because of one player.
  RoomServiceBudgetTest() : RoomServiceTest([](RoomServiceSettings& s) { s.roomMessagesPerSecond = 30; }) {}
};

TEST_F(RoomServiceBudgetTest, OverTheRoomsBudgetTheFlooderIsDroppedAndTheOthersGetThrough) {
  const PeerId member = InRoom("Member");
  const PeerId flooder = InRoom("Flooder");  // within its own rate, but over the room's
  int memberCalls = 0;
  int flooderCalls = 0;
  const double seconds = 5;
  for (int step = 0; step < 250; ++step) {  // 50 calls a second from the flooder, 5 from the member
    service->Tick(step * 0.02);
    Send(flooder, RpcCall{0, 0, RpcTarget::Others, 0, 1, "Spam", {flooderCalls++}});
    // One step in ten, so 25 calls in 5 seconds against 250 from the flooder.
    if (step % 10 == 5) Send(member, RpcCall{0, 0, RpcTarget::Others, 0, 1, "Move", {memberCalls++}});
  }
  // A sender doesn't get its own calls back, so whatever the flooder received came from the
  // member, and none may be missing.
  EXPECT_EQ(sink.Received<RpcCall>(flooder).size(), static_cast<std::size_t>(memberCalls)) << "the member lost none";
  const auto flooderDelivered = sink.Received<RpcCall>(member).size();
  // Five seconds at 30 a second plus one second's worth of burst: at most 180 of the 250 calls.
  EXPECT_LE(flooderDelivered, static_cast<std::size_t>(30 * (seconds + 1)));
  // Each call the member didn't receive must be counted as over the room's rate. None may vanish
  // uncounted or be dropped for another reason.
  EXPECT_EQ(service->Stats().roomOverRate, static_cast<std::uint64_t>(flooderCalls) - flooderDelivered);
  EXPECT_FALSE(sink.closed.contains(member));
}

}  // namespace
}  // namespace tavro::roomd
