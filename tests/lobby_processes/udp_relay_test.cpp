/*
 * Checks the relay over real loopback sockets: separate paths per client, random loss and added
 * delay. A test starts an EchoService, puts a UdpRelay in front of its port and sends from plain
 * Sockets to the relay's port, so a reply has crossed the relay twice. The echo service answers on
 * its own thread and records the source ports it hears under a mutex. The service is declared
 * before the relay, so the relay shuts down first.
 */
#include "tests/lobby_processes/udp_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace tavro::lobby_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A loopback UDP socket on a port of its own.
class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address = Address(0);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the system pick a free port; getsockname then writes the chosen one
    // back into address.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot open a loopback UDP socket");
    }
    port_ = ntohs(address.sin_port);
  }
  ~Socket() { ::close(fd_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  [[nodiscard]] std::uint16_t Port() const { return port_; }

  void SendTo(std::uint16_t port, const std::string& text) const {
    const sockaddr_in to = Address(port);
    ::sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }

  // The next datagram and the port it came from, within `timeout`.
  std::optional<std::pair<std::string, std::uint16_t>> Receive(std::chrono::milliseconds timeout) const {
    pollfd fd{fd_, POLLIN, 0};
    // A timeout and a poll error both come back as no datagram, so a caller can drain the socket
    // by calling until nothing is returned.
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    char buffer[2048];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const auto n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) return std::nullopt;
    return std::pair{std::string(buffer, static_cast<std::size_t>(n)), ntohs(from.sin_port)};
  }

 private:
  static sockaddr_in Address(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
  }

  int fd_;
  std::uint16_t port_ = 0;
};

// A service that answers every datagram with "echo:" and the same bytes,
// and remembers which ports it heard from.
class EchoService {
 public:
  EchoService() : thread_([this] { Run(); }) {}
  ~EchoService() {
    // Run waits at most 10 ms for a datagram before it looks at the flag again, so the join is
    // short even when no traffic arrives.
    stop_ = true;
    thread_.join();
  }
  [[nodiscard]] std::uint16_t Port() const { return socket_.Port(); }
  [[nodiscard]] std::set<std::uint16_t> Sources() {
    std::lock_guard lock(mutex_);
    return sources_;
  }

 private:
  void Run() {
    while (!stop_) {
      const auto datagram = socket_.Receive(10ms);
      if (!datagram) continue;
      {
        std::lock_guard lock(mutex_);
        sources_.insert(datagram->second);
      }
      socket_.SendTo(datagram->second, "echo:" + datagram->first);
    }
  }

  Socket socket_;
  std::mutex mutex_;
  std::set<std::uint16_t> sources_;
  std::atomic<bool> stop_{false};
  // Declared last so that the socket, mutex, set and flag exist before Run starts using them.
  std::thread thread_;
};

TEST(UdpRelay, CarriesEveryClientThroughItsOwnUpstreamAndBackToIt) {
  EchoService service;
  UdpRelay relay(service.Port(), {});
  Socket first;
  Socket second;
  for (int i = 0; i < 20; ++i) {
    first.SendTo(relay.Port(), "a" + std::to_string(i));
    second.SendTo(relay.Port(), "b" + std::to_string(i));
    const auto a = first.Receive(2s);
    const auto b = second.Receive(2s);
    ASSERT_TRUE(a && b) << "round " << i;
    EXPECT_EQ(a->first, "echo:a" + std::to_string(i));
    // The answer must carry the relay's listening port, the one the client sent to, and not the
    // service's.
    EXPECT_EQ(a->second, relay.Port());
    EXPECT_EQ(b->first, "echo:b" + std::to_string(i));
  }
  // Two ports after 20 rounds from two clients mean that a client keeps its upstream socket
  // between datagrams. The first client's own port must be absent, since the service hears the
  // relay's sockets.
  const auto sources = service.Sources();
  EXPECT_EQ(sources.size(), 2u);
  EXPECT_FALSE(sources.contains(first.Port()));
  EXPECT_EQ(relay.ToService().dropped + relay.ToClients().dropped, 0u);
}

TEST(UdpRelay, DropsAboutTheGivenFractionInEachDirection) {
  EchoService service;
  UdpRelay relay(service.Port(), {.loss = 0.2, .delay = 0ms, .seed = 11});
  Socket client;
  constexpr int sent = 2000;
  int answered = 0;
  for (int i = 0; i < sent; ++i) {
    client.SendTo(relay.Port(), std::to_string(i));
    // Paced so no socket buffer overflows and every loss is the relay's.
    if (i % 50 == 49) {
      while (client.Receive(50ms)) ++answered;
    }
  }
  while (client.Receive(200ms)) ++answered;
  // Kept with chance 0.8 each way: 0.64 of the requests come back.
  EXPECT_GT(answered, sent * 0.55);
  // Of 2000 requests about 1280 should return, and the bounds accept between 1100 and 1460. The
  // seed fixes the draws, but both directions share them, so thread timing decides which datagram
  // a draw falls on and an exact count cannot be expected.
  EXPECT_LT(answered, sent * 0.73);
  // Requests meet the loss before anything else, so about 400 of the 2000 should go missing here;
  // 300 to 500 is accepted.
  const double towardsService = static_cast<double>(relay.ToService().dropped) / sent;
  EXPECT_GT(towardsService, 0.15);
  EXPECT_LT(towardsService, 0.25);
  EXPECT_GT(relay.ToClients().dropped, 0u);
}

TEST(UdpRelay, HoldsEachDirectionBackByTheDelay) {
  EchoService service;
  UdpRelay relay(service.Port(), {.loss = 0.0, .delay = 100ms, .seed = 1});
  Socket client;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    client.SendTo(relay.Port(), "ping");
    ASSERT_TRUE(client.Receive(3s));
    const auto roundTrip = Clock::now() - start;
    // The delay counts once per direction, 100 ms out and 100 ms back. The upper bound is loose to
    // leave room for a busy machine.
    EXPECT_GE(roundTrip, 200ms);
    EXPECT_LT(roundTrip, 2s);
  }
}

}  // namespace
}  // namespace tavro::lobby_test
