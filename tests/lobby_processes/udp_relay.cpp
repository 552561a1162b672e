/*
 * Passes UDP datagrams between loopback clients and one loopback service, losing some at random
 * and delaying the rest. The constructor binds the client-facing socket, learns its port and
 * starts a thread that stays in Run until the destructor sets the stop flag. That loop polls the
 * sockets, queues the datagrams it keeps by due time and sends those that are due. The queue and
 * the client table are locals of the loop and need no lock; the counters and the stop flag cross
 * threads as atomics.
 */
#include "tests/lobby_processes/udp_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <queue>
#include <random>
#include <stdexcept>
#include <vector>

namespace tavro::lobby_test {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in LoopbackAddress(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

int BoundSocket(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = LoopbackAddress(port);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("udp relay: cannot bind a loopback socket");
  }
  return fd;
}

// The port fills the low 16 bits and the address the bits above, so two different sources never
// share a key. Both stay in network byte order, which is fine for a key that is just compared.
std::uint64_t SourceKey(const sockaddr_in& address) {
  return (std::uint64_t{address.sin_addr.s_addr} << 16) | address.sin_port;
}

// A datagram held back until `due`, then sent from `fromSocket` to `to`.
struct Pending {
  Clock::time_point due;
  std::uint64_t order;
  int fromSocket;
  sockaddr_in to;
  std::vector<std::uint8_t> bytes;
  // Used with std::greater, this puts the earliest datagram on top. Equal due times fall back to
  // the arrival number, because a priority queue does not keep equal entries in order by itself.
  bool operator>(const Pending& other) const { return due != other.due ? due > other.due : order > other.order; }
};

}  // namespace

UdpRelay::UdpRelay(std::uint16_t servicePort, RelayConditions conditions)
    : servicePort_(servicePort), conditions_(conditions), listenSocket_(BoundSocket(0)) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(listenSocket_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Run(); });
}

UdpRelay::~UdpRelay() {
  stop_ = true;
  // Joined before the close, so the loop never polls a closed descriptor. Datagrams still held
  // back at this point are discarded.
  thread_.join();
  ::close(listenSocket_);
}

void UdpRelay::Run() {
  struct Upstream {
    int fd;
    sockaddr_in client;
  };
  std::map<std::uint64_t, Upstream> byClient;
  std::mt19937 random(conditions_.seed);
  std::bernoulli_distribution drop(std::clamp(conditions_.loss, 0.0, 1.0));
  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending;
  std::uint64_t order = 0;
  const sockaddr_in service = LoopbackAddress(servicePort_);
  std::vector<std::uint8_t> buffer(65536);

  const auto hold = [&](Counts& counts, int fromSocket, const sockaddr_in& to, std::size_t size) {
    if (drop(random)) {
      ++counts.dropped;
      return;
    }
    // The bytes are copied out because the next receive overwrites the shared buffer.
    pending.push(Pending{Clock::now() + conditions_.delay, order++, fromSocket, to,
                         std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + static_cast<long>(size))});
  };

  while (!stop_) {
    std::vector<pollfd> fds{{listenSocket_, POLLIN, 0}};
    // upstreams[i - 1] belongs to fds[i], as slot 0 is the listening socket. The pointers survive
    // a client being added below, since a std::map does not move its elements; the new socket
    // joins the poll on the next pass.
    std::vector<const Upstream*> upstreams;
    for (const auto& [key, upstream] : byClient) {
      fds.push_back({upstream.fd, POLLIN, 0});
      upstreams.push_back(&upstream);
    }
    int timeoutMs = 10;
    if (!pending.empty()) {
      // Rounded up so that 0.4 ms left waits 1 ms instead of spinning on a zero timeout. An
      // overdue datagram gives 0, and 35 ms is cut to 10 so the stop flag is still looked at.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(pending.top().due - Clock::now()).count();
      timeoutMs = static_cast<int>(std::clamp<long long>(wait, 0, timeoutMs));
    }
    if (::poll(fds.data(), fds.size(), timeoutMs) > 0) {
      if (fds[0].revents & POLLIN) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const auto n =
            ::recvfrom(listenSocket_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n >= 0) {
          auto [it, added] = byClient.try_emplace(SourceKey(from), Upstream{-1, from});
          if (added) {
            // Connected, so the kernel passes up only what the service sends.
            it->second.fd = BoundSocket(0);
            ::connect(it->second.fd, reinterpret_cast<const sockaddr*>(&service), sizeof service);
          }
          hold(toService_, it->second.fd, service, static_cast<std::size_t>(n));
        }
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        // A refusal (the service is down) arrives as an error; reading clears it.
        if (!(fds[i].revents & (POLLIN | POLLERR))) continue;
        const auto n = ::recv(fds[i].fd, buffer.data(), buffer.size(), 0);
        if (n >= 0) hold(toClients_, listenSocket_, upstreams[i - 1]->client, static_cast<std::size_t>(n));
      }
    }
    while (!pending.empty() && pending.top().due <= Clock::now()) {
      const Pending& next = pending.top();
      if (next.fromSocket == listenSocket_) {
        ::sendto(listenSocket_, next.bytes.data(), next.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&next.to),
                 sizeof next.to);
        ++toClients_.forwarded;
      } else {
        ::send(next.fromSocket, next.bytes.data(), next.bytes.size(), 0);
        ++toService_.forwarded;
      }
      // Popped after the send, because next refers to the element inside the queue.
      pending.pop();
    }
  }
  for (const auto& [key, upstream] : byClient) ::close(upstream.fd);
}

}  // namespace tavro::lobby_test
