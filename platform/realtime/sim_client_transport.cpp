/*
 * Carries one client connection over the simulated network and turns that network's events into
 * transport events. Construction connects at once; afterwards one open flag gates sending, closing
 * and polling.
 */
#include "platform/realtime/sim_client_transport.h"

namespace tavro::realtime {

SimClientTransport::SimClientTransport(protocol::SimNetwork& network, int self, int service)
    : network_(network), self_(self), connection_(network.Connect(self, service)) {}

void SimClientTransport::Send(protocol::Channel channel, protocol::Packet packet) {
  // Once closed, packets are dropped silently.
  if (open_) network_.Send(connection_, self_, channel, std::move(packet));
}

void SimClientTransport::Disconnect() {
  if (!open_) return;
  open_ = false;
  network_.Close(connection_, self_);
}

std::optional<TransportEvent> SimClientTransport::Poll() {
  // The endpoint belongs to this device; events of older connections of the
  // same endpoint (before a reconnect) are skipped.
  while (auto event = network_.Poll(self_)) {
    // A closed transport still drains the queue, so nothing is reported after Disconnect().
    if (event->connection != connection_ || !open_) continue;
    switch (event->type) {
      case protocol::NetEventType::Connected:
        return TransportEvent{TransportEventType::Connected, protocol::Channel::Reliable, nullptr};
      case protocol::NetEventType::Message:
        return TransportEvent{TransportEventType::Message, event->channel, std::move(event->packet)};
      case protocol::NetEventType::Disconnected:
        // Cleared before reporting, so later sends are dropped and a later Disconnect() does not
        // close the connection again.
        open_ = false;
        return TransportEvent{TransportEventType::Disconnected, protocol::Channel::Reliable, nullptr};
    }
  }
  return std::nullopt;
}

}  // namespace tavro::realtime
