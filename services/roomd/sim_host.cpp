/*
 * Feeds a RoomService from a simulated network and carries its replies back over the same
 * endpoint, with the network's connection number doubling as the peer id in both directions.
 */
#include "services/roomd/sim_host.h"

namespace tavro::roomd {

// The service gets this host as its sink, so network_ and endpoint_ are declared, and thus set,
// before service_.
SimHost::SimHost(protocol::SimNetwork& network, int endpoint, RoomServiceSettings settings)
    : network_(network), endpoint_(endpoint), service_(std::move(settings), *this) {}

void SimHost::Step(double now) {
  service_.Tick(now);
  while (auto event = network_.Poll(endpoint_)) {
    const auto peer = static_cast<PeerId>(event->connection);
    switch (event->type) {
      case protocol::NetEventType::Connected: service_.OnConnect(peer); break;
      case protocol::NetEventType::Message: service_.OnMessage(peer, event->channel, *event->packet); break;
      case protocol::NetEventType::Disconnected: service_.OnDisconnect(peer); break;
    }
  }
}

void SimHost::Send(PeerId peer, protocol::Channel channel, const protocol::Packet& packet) {
  network_.Send(static_cast<int>(peer), endpoint_, channel, packet);
}

void SimHost::Close(PeerId peer) { network_.Close(static_cast<int>(peer), endpoint_); }

}  // namespace tavro::roomd
