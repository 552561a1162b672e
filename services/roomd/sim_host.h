#pragma once

#include "protocol/sim_network.h"
#include "services/roomd/room_service.h"

namespace tavro::roomd {

// Serves a RoomService on one endpoint of a simulated network: the in-process
// form of the service used by tests and the embedded mode.
class SimHost final : public PeerSink {
 public:
  SimHost(protocol::SimNetwork& network, int endpoint, RoomServiceSettings settings);

  RoomService& Service() { return service_; }
  int Endpoint() const { return endpoint_; }

  // Ticks the service to `now`, then hands it everything that has arrived.
  void Step(double now);

  void Send(PeerId peer, protocol::Channel channel, const protocol::Packet& packet) override;
  void Close(PeerId peer) override;

 private:
  protocol::SimNetwork& network_;
  int endpoint_;
  RoomService service_;
};

}  // namespace tavro::roomd
