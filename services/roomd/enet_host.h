#pragma once

#include "services/roomd/enet_host_settings.h"
#include "services/roomd/room_service.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tavro::roomd {

// Serves a RoomService over ENet (UDP): channel 0 carries reliable messages,
// channel 1 unreliable ones. A connection attempt reaches ENet only from a
// source that has passed the cookie handshake (ConnectGate); anything else
// that would open a connection is dropped without an answer.
class EnetHost final : public PeerSink {
 public:
  // Binds to `address`:`port` (address "0.0.0.0" for every interface).
  // Throws std::runtime_error when the socket cannot be opened.
  EnetHost(const std::string& address, std::uint16_t port, RoomServiceSettings settings,
           EnetHostSettings hostSettings = {});
  ~EnetHost() override;
  EnetHost(const EnetHost&) = delete;
  EnetHost& operator=(const EnetHost&) = delete;

  RoomService& Service() { return *service_; }
  const RoomService& Service() const { return *service_; }
  std::uint16_t Port() const;
  // UDP bytes through the socket, ENet's own traffic and the handshake included.
  std::uint64_t BytesIn() const;
  std::uint64_t BytesOut() const;

  // Waits up to `timeoutMs` for network traffic, handles it and ticks the service.
  void RunOnce(int timeoutMs);
  // Serves until `stop` becomes true, calling `afterTick` (when given) after each round.
  void Run(const std::atomic<bool>& stop, const std::function<void()>& afterTick = {});
  // Tells every client the service is going away and serves until they have
  // acknowledged it or the shutdown grace has passed, whichever comes first.
  void Shutdown();

  void Send(PeerId peer, protocol::Channel channel, const protocol::Packet& packet) override;
  void Close(PeerId peer) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<RoomService> service_;
};

}  // namespace tavro::roomd
