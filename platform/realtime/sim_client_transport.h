#pragma once

#include "platform/realtime/client_transport.h"
#include "protocol/sim_network.h"

namespace tavro::realtime {

// A client connection over the simulated network.
class SimClientTransport final : public ClientTransport {
 public:
  // Connects endpoint `self` to the service listening at `service`.
  SimClientTransport(protocol::SimNetwork& network, int self, int service);

  void Send(protocol::Channel channel, protocol::Packet packet) override;
  void Flush() override {}
  void Disconnect() override;
  std::optional<TransportEvent> Poll() override;

  int Connection() const { return connection_; }

 private:
  protocol::SimNetwork& network_;
  int self_;
  int connection_;
  bool open_ = true;
};

}  // namespace tavro::realtime
