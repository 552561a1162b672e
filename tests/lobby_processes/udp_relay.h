#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace tavro::lobby_test {

struct RelayConditions {
  double loss = 0.0;  // fraction of datagrams dropped, each direction
  std::chrono::milliseconds delay{0};
  std::uint32_t seed = 1;
};

// A UDP relay on a loopback port in front of a service on another loopback
// port. Every client source gets an upstream socket of its own, so the
// service sees one distinct peer per client, and answers go back to the
// client they belong to. Datagrams in both directions are dropped at random
// (from the seed) and held back by the delay, on the relay's own thread.
class UdpRelay {
 public:
  struct Counts {
    std::atomic<std::uint64_t> forwarded{0};
    std::atomic<std::uint64_t> dropped{0};
  };

  UdpRelay(std::uint16_t servicePort, RelayConditions conditions);
  ~UdpRelay();
  UdpRelay(const UdpRelay&) = delete;
  UdpRelay& operator=(const UdpRelay&) = delete;

  [[nodiscard]] std::uint16_t Port() const { return port_; }
  [[nodiscard]] const Counts& ToService() const { return toService_; }
  [[nodiscard]] const Counts& ToClients() const { return toClients_; }

 private:
  void Run();

  std::uint16_t servicePort_;
  RelayConditions conditions_;
  int listenSocket_ = -1;
  std::uint16_t port_ = 0;
  Counts toService_;
  Counts toClients_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tavro::lobby_test
