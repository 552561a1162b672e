#pragma once

#include "platform/realtime/client_transport.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tavro::realtime {

// A client connection to a tavro-roomd over ENet (UDP).
class EnetClientTransport final : public ClientTransport {
 public:
  // Starts connecting to `host`:`port` (a name or an IP address). Throws
  // std::runtime_error when no socket can be opened or the name is unknown.
  EnetClientTransport(const std::string& host, std::uint16_t port);
  ~EnetClientTransport() override;
  EnetClientTransport(const EnetClientTransport&) = delete;
  EnetClientTransport& operator=(const EnetClientTransport&) = delete;

  void Send(protocol::Channel channel, protocol::Packet packet) override;
  void Flush() override;
  void Disconnect() override;
  std::optional<TransportEvent> Poll() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavro::realtime
