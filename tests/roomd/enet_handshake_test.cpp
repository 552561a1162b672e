// The connect handshake of a real tavro-roomd process, probed with plain UDP
// sockets and with the client's ENet transport.
#include "protocol/connect_cookie.h"
#include "tests/roomd/roomd_process.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <cerrno>

namespace tavro::realtime {
namespace {

using roomd_test::FreeUdpPort;
using roomd_test::RoomdClients;
using Clock = std::chrono::steady_clock;
using Datagram = std::vector<std::uint8_t>;

// A plain UDP socket on a free loopback port.
class UdpSocket {
 public:
  // The port is left at zero, which makes the system choose a free one. Each socket is therefore a
  // distinct source to the service, though all share the loopback address.
  UdpSocket() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot open a loopback UDP socket");
    }
  }
  ~UdpSocket() { ::close(fd_); }
  // The destructor closes the descriptor, so a copy would close it twice.
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // The result of sendto is ignored; a datagram that was not sent shows up in the tests as a
  // missing answer.
  void SendTo(std::uint16_t port, const Datagram& datagram) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }

  // The next datagram to arrive within `timeout`, or nothing.
  std::optional<Datagram> Receive(std::chrono::milliseconds timeout) const {
    pollfd fd{fd_, POLLIN, 0};
    // Zero means the timeout passed and a negative value an error; both are reported as nothing
    // received.
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    Datagram buffer(2048);
    // Poll can report a socket readable whose datagram is then discarded, so the read must not
    // block.
    const auto n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
  }

 private:
  int fd_;
};

// An ENet connect attempt as a client would send it, with no handshake before it.
Datagram EnetConnect(std::uint32_t connectId) {
  // Packed so that the bytes in memory are the wire format with no padding. The fields not set
  // below stay zero.
  struct [[gnu::packed]] Wire {
    enet_uint16 peerId;
    enet_uint16 sentTime;
    ENetProtocolConnect connect;
  } wire{};
  // The highest peer ID says that no peer has been assigned yet, and the flag announces the
  // sentTime field that follows. With ENet's values of 0x0FFF and 0x8000 this gives 0x8FFF.
  wire.peerId = ENET_HOST_TO_NET_16(static_cast<enet_uint16>(ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) |
                                    static_cast<enet_uint16>(ENET_PROTOCOL_MAXIMUM_PEER_ID));
  // A connect is a reliable command, so it carries the acknowledge flag and, below, the first
  // sequence number, 1.
  wire.connect.header.command = static_cast<enet_uint8>(static_cast<int>(ENET_PROTOCOL_COMMAND_CONNECT) |
                                                        static_cast<int>(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE));
  // 0xFF is the channel ENet uses for commands about the peer itself and not about one of its data
  // channels.
  wire.connect.header.channelID = 0xFF;
  wire.connect.header.reliableSequenceNumber = ENET_HOST_TO_NET_16(1);
  wire.connect.mtu = ENET_HOST_TO_NET_32(ENET_HOST_DEFAULT_MTU);
  wire.connect.windowSize = ENET_HOST_TO_NET_32(ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);
  wire.connect.channelCount = ENET_HOST_TO_NET_32(2);
  wire.connect.packetThrottleInterval = ENET_HOST_TO_NET_32(ENET_PEER_PACKET_THROTTLE_INTERVAL);
  wire.connect.packetThrottleAcceleration = ENET_HOST_TO_NET_32(ENET_PEER_PACKET_THROTTLE_ACCELERATION);
  wire.connect.packetThrottleDeceleration = ENET_HOST_TO_NET_32(ENET_PEER_PACKET_THROTTLE_DECELERATION);
  // Not byte-swapped, because ENet treats it as an opaque value. Callers pass a new one for each
  // attempt, since ENet drops a connect with a known address and ID as a duplicate.
  wire.connect.connectID = connectId;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&wire);
  return {bytes, bytes + sizeof wire};
}

// Gives nothing both when the service stays silent for a second and when its reply cannot be
// decoded as a cookie.
std::optional<protocol::ConnectCookie> AskCookie(const UdpSocket& socket, std::uint16_t port) {
  socket.SendTo(port, protocol::EncodeCookieRequest());
  const auto reply = socket.Receive(std::chrono::seconds(1));
  if (!reply) return std::nullopt;
  return protocol::DecodeCookie(protocol::HandshakeKind::CookieReply, *reply);
}

// Presents `cookie` from `socket`, then asks ENet to connect: true when the service answers.
bool ConnectAnswered(const UdpSocket& socket, std::uint16_t port, const protocol::ConnectCookie& cookie,
                     std::uint32_t connectId) {
  // The presentation goes first because the connect must find its source already proven. The gate
  // does not answer presentations, so a datagram received here is taken as the answer to the
  // connect.
  socket.SendTo(port, protocol::EncodeCookie(protocol::HandshakeKind::CookiePresentation, cookie));
  socket.SendTo(port, EnetConnect(connectId));
  return socket.Receive(std::chrono::milliseconds(500)).has_value();
}

TEST(EnetHandshakeTest, OnlyAFreshCookieOfTheSameSourceLetsAConnectThrough) {
  // One-second cookies keep the wait for a stale one short.
  RoomdClients roomd({"--cookie-seconds", "1"});
  ASSERT_TRUE(roomd.Roomd().WaitUntilListening(std::chrono::seconds(10)));
  const auto port = roomd.Port();

  const UdpSocket honest;
  const auto request = protocol::EncodeCookieRequest();
  // Done without AskCookie because the size of the raw reply is checked too.
  honest.SendTo(port, request);
  const auto reply = honest.Receive(std::chrono::seconds(1));
  ASSERT_TRUE(reply.has_value()) << "no answer to a cookie request";
  EXPECT_LE(reply->size(), request.size());
  const auto cookie = protocol::DecodeCookie(protocol::HandshakeKind::CookieReply, *reply);
  ASSERT_TRUE(cookie.has_value());
  EXPECT_TRUE(ConnectAnswered(honest, port, *cookie, 1)) << "a valid cookie did not let the connect through";

  {
    // Each case opens its own socket and so starts as an unproven source; reusing `honest` would
    // carry its proof over.
    SCOPED_TRACE("a request shorter than the reply");
    const UdpSocket socket;
    socket.SendTo(port, Datagram(request.begin(), request.begin() + protocol::kCookieReplyBytes - 1));
    EXPECT_FALSE(socket.Receive(std::chrono::milliseconds(300)).has_value());
  }
  {
    SCOPED_TRACE("no cookie");
    const UdpSocket socket;
    socket.SendTo(port, EnetConnect(2));
    EXPECT_FALSE(socket.Receive(std::chrono::milliseconds(500)).has_value());
  }
  {
    SCOPED_TRACE("a cookie with a wrong MAC");
    const UdpSocket socket;
    auto wrong = AskCookie(socket, port);
    ASSERT_TRUE(wrong.has_value());
    // One flipped bit leaves a well-formed cookie that can fail only on its MAC.
    wrong->mac[3] ^= 1;
    EXPECT_FALSE(ConnectAnswered(socket, port, *wrong, 3));
  }
  {
    SCOPED_TRACE("another source's cookie");
    // Both sockets have the same address and differ only in port, so the cookie has to be bound to
    // the port as well.
    const UdpSocket owner, thief;
    const auto stolen = AskCookie(owner, port);
    ASSERT_TRUE(stolen.has_value());
    EXPECT_FALSE(ConnectAnswered(thief, port, *stolen, 4));
  }
  {
    SCOPED_TRACE("a stale cookie, then a fresh one from the same source");
    const UdpSocket socket;
    const auto stale = AskCookie(socket, port);
    ASSERT_TRUE(stale.has_value());
    // A cookie is good for its slot and the next, at most two seconds here, so 2.1 seconds is past
    // it wherever in the slot it was issued.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // two one-second slots later
    EXPECT_FALSE(ConnectAnswered(socket, port, *stale, 5));
    const auto fresh = AskCookie(socket, port);
    ASSERT_TRUE(fresh.has_value());
    // The refused attempt must not bar the source: a new cookie works from the same socket.
    EXPECT_TRUE(ConnectAnswered(socket, port, *fresh, 6));
  }
  EXPECT_EQ(roomd.Roomd().Stop(), 0);
}

TEST(EnetHandshakeTest, AClientConnectsDuringAForgedConnectFloodAndTheForgersHearNothing) {
  RoomdClients roomd({});
  ASSERT_TRUE(roomd.Roomd().WaitUntilListening(std::chrono::seconds(10)));
  const auto port = roomd.Port();
  std::vector<std::unique_ptr<UdpSocket>> forgers;
  for (int i = 0; i < 4; ++i) forgers.push_back(std::make_unique<UdpSocket>());
  std::uint32_t forged = 0;
  const auto forge = [&](std::uint32_t count) {
    // The running count serves as connect ID and also picks the socket in turn, so no two forged
    // connects are duplicates of each other.
    for (std::uint32_t i = 0; i < count; ++i, ++forged)
      forgers[forged % forgers.size()]->SendTo(port, EnetConnect(forged));
  };
  // 20 batches of 100 put 2000 forged connects ahead of the client, with short pauses between
  // them.
  for (int batch = 0; batch < 20; ++batch) {
    forge(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  auto client = roomd.Make("Alice", "v1.0");
  client->Connect();
  const auto end = Clock::now() + std::chrono::seconds(3);
  const auto start = Clock::now();
  while (!client->IsConnectedAndReady() && Clock::now() < end) {
    // The flood goes on while the client connects, 20 at a time, until 4000 have been sent in
    // total. Service is called on each pass with the time since `start`.
    if (forged < 4000) forge(20);
    client->Service(std::chrono::duration<double>(Clock::now() - start).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(client->IsConnectedAndReady()) << "no connection within 3 s of " << forged << " forged connects";
  for (const auto& forger : forgers) {
    EXPECT_FALSE(forger->Receive(std::chrono::milliseconds(200)).has_value()) << "a forged source got an answer";
  }
  client->Disconnect();
  EXPECT_EQ(roomd.Roomd().Stop(), 0);
}

// Polls `transport` until `type` is reported or `timeout` passes; `others`
// are kept running meanwhile, their events ignored.
bool PollFor(EnetClientTransport& transport, TransportEventType type, std::chrono::milliseconds timeout,
             const std::vector<EnetClientTransport*>& others = {}) {
  // Events of other types are read and dropped, so a Disconnected that arrives while waiting for
  // Connected cannot be waited for later. Events behind the match stay queued for the next call.
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    for (auto* other : others) {
      while (other->Poll()) {
      }
    }
    while (const auto event = transport.Poll()) {
      if (event->type == type) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST(EnetHandshakeTest, AConnectionThatNeverIntroducesItselfIsDroppedAfterTwoSeconds) {
  RoomdClients roomd({});
  ASSERT_TRUE(roomd.Roomd().WaitUntilListening(std::chrono::seconds(10)));
  // A bare transport with no RealtimeClient on top, so nothing introduces itself once the link is
  // up.
  EnetClientTransport silent("127.0.0.1", roomd.Port());
  ASSERT_TRUE(PollFor(silent, TransportEventType::Connected, std::chrono::seconds(3)));
  const auto connected = Clock::now();
  ASSERT_TRUE(PollFor(silent, TransportEventType::Disconnected, std::chrono::seconds(5)));
  const auto held = std::chrono::duration<double>(Clock::now() - connected).count();
  // Timed from when this side saw the connection, not from the service's own clock; the bounds of
  // 1.5 and 3.5 leave slack around two seconds.
  EXPECT_GT(held, 1.5);
  EXPECT_LT(held, 3.5);
  EXPECT_EQ(roomd.Roomd().Stop(), 0);
}

TEST(EnetHandshakeTest, OneAddressHoldsOnlySoManyConnectionsNotYetIntroduced) {
  RoomdClients roomd({"--max-pending-per-address", "2"});
  ASSERT_TRUE(roomd.Roomd().WaitUntilListening(std::chrono::seconds(10)));
  EnetClientTransport first("127.0.0.1", roomd.Port());
  EnetClientTransport second("127.0.0.1", roomd.Port());
  ASSERT_TRUE(PollFor(first, TransportEventType::Connected, std::chrono::seconds(3)));
  // `first` is polled along so that its link stays alive and keeps occupying one of the two
  // places.
  ASSERT_TRUE(PollFor(second, TransportEventType::Connected, std::chrono::seconds(3), {&first}));
  EnetClientTransport third("127.0.0.1", roomd.Port());
  // One second is shorter than the two seconds for which silent connections are held, so both
  // places should still be taken. The same `third` object goes on trying in the next call.
  EXPECT_FALSE(PollFor(third, TransportEventType::Connected, std::chrono::milliseconds(1000), {&first, &second}));
  // The first two are dropped for silence, which makes room for the third.
  EXPECT_TRUE(PollFor(third, TransportEventType::Connected, std::chrono::seconds(5), {&first, &second}));
  EXPECT_EQ(roomd.Roomd().Stop(), 0);
}

TEST(EnetHandshakeTest, AHalfOpenConnectionLosesItsPlaceAfterTwoSeconds) {
  RoomdClients roomd({"--max-pending-per-address", "1"});
  ASSERT_TRUE(roomd.Roomd().WaitUntilListening(std::chrono::seconds(10)));
  const UdpSocket halfOpen;
  const auto cookie = AskCookie(halfOpen, roomd.Port());
  ASSERT_TRUE(cookie.has_value());
  // With a limit of one, this unfinished connect takes the only place for the address.
  ASSERT_TRUE(ConnectAnswered(halfOpen, roomd.Port(), *cookie, 7)) << "the service did not answer a proven connect";
  // The answer is never acknowledged: the connection stays half open.
  EnetClientTransport client("127.0.0.1", roomd.Port());
  // Five seconds covers the two that the half-open connection is held plus the time for the
  // client's own attempts.
  EXPECT_TRUE(PollFor(client, TransportEventType::Connected, std::chrono::seconds(5)));
  EXPECT_EQ(roomd.Roomd().Stop(), 0);
}

// The failure must arrive as a Disconnected event through Poll, with no Connected before it. Both
// flags latch, so the order of events within one drain does not hide either.
TEST(EnetHandshakeTest, AConnectToNoServiceFailsWithinTheHandshakeTimeout) {
  EnetClientTransport nobody("127.0.0.1", FreeUdpPort());
  const auto start = Clock::now();
  bool connected = false;
  bool failed = false;
  while (!failed && Clock::now() - start < std::chrono::seconds(5)) {
    while (const auto event = nobody.Poll()) {
      connected = connected || event->type == TransportEventType::Connected;
      failed = failed || event->type == TransportEventType::Disconnected;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(failed) << "the transport never reported the failed connect";
  EXPECT_FALSE(connected);
}

}  // namespace
}  // namespace tavro::realtime
