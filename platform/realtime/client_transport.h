#pragma once

#include "protocol/messages.h"

#include <optional>

namespace tavro::realtime {

enum class TransportEventType { Connected, Message, Disconnected };

struct TransportEvent {
  TransportEventType type = TransportEventType::Message;
  protocol::Channel channel = protocol::Channel::Reliable;
  protocol::Packet packet;
};

// One connection from a device to the room service. A transport starts
// connecting when it is created; Poll reports Connected (or Disconnected when
// that failed), then messages, then Disconnected when the link ends.
class ClientTransport {
 public:
  virtual ~ClientTransport() = default;
  virtual void Send(protocol::Channel channel, protocol::Packet packet) = 0;
  // Pushes queued packets onto the wire now.
  virtual void Flush() = 0;
  // Orderly close after what was sent; no further events are reported.
  virtual void Disconnect() = 0;
  virtual std::optional<TransportEvent> Poll() = 0;
};

}  // namespace tavro::realtime
