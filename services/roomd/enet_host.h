#pragma once

#include "services/roomd/enet_host_settings.h"
#include "services/roomd/room_service.h"

#include <atomic>
#include <cstdint>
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
  std::uint16_t Port() const;

  // Waits up to `timeoutMs` for network traffic, handles it and ticks the service.
  void RunOnce(int timeoutMs);
  // Serves until `stop` becomes true.
  void Run(const std::atomic<bool>& stop);

  void Send(PeerId peer, protocol::Channel channel, const protocol::Packet& packet) override;
  void Close(PeerId peer) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<RoomService> service_;
};

}  // namespace tavro::roomd
