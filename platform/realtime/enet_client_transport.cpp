#include "platform/realtime/enet_client_transport.h"

#include <enet/enet.h>

#include <stdexcept>

namespace tavro::realtime {
namespace {
constexpr enet_uint32 kGoodbyeWaitMilliseconds = 250;
}  // namespace

struct EnetClientTransport::Impl {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  bool open = true;
};

EnetClientTransport::EnetClientTransport(const std::string& host, std::uint16_t port)
    : impl_(std::make_unique<Impl>()) {
  if (enet_initialize() != 0) throw std::runtime_error("ENet failed to initialise");
  ENetAddress address{};
  impl_->host = enet_host_create(nullptr, 1, 2, 0, 0);
  if (impl_->host != nullptr && enet_address_set_host(&address, host.c_str()) == 0) {
    address.port = port;
    impl_->peer = enet_host_connect(impl_->host, &address, 2, 0);
  }
  if (impl_->peer == nullptr) {
    if (impl_->host != nullptr) enet_host_destroy(impl_->host);
    enet_deinitialize();
    throw std::runtime_error("cannot connect to the room service at " + host + ":" + std::to_string(port));
  }
}

EnetClientTransport::~EnetClientTransport() {
  Disconnect();
  enet_host_destroy(impl_->host);
  enet_deinitialize();
}

void EnetClientTransport::Send(protocol::Channel channel, protocol::Packet packet) {
  if (!impl_->open) return;
  const bool reliable = channel == protocol::Channel::Reliable;
  ENetPacket* out = enet_packet_create(packet->data(), packet->size(),
                                       reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
  if (out != nullptr && enet_peer_send(impl_->peer, reliable ? 0 : 1, out) != 0) enet_packet_destroy(out);
}

void EnetClientTransport::Flush() {
  if (impl_->open) enet_host_flush(impl_->host);
}

void EnetClientTransport::Disconnect() {
  if (!impl_->open) return;
  impl_->open = false;
  // Queued messages go first, then the goodbye; waiting briefly for the
  // service's acknowledgement lets it free the player's seat at once
  // instead of after ENet's peer timeout.
  enet_peer_disconnect_later(impl_->peer, 0);
  ENetEvent event;
  while (enet_host_service(impl_->host, &event, kGoodbyeWaitMilliseconds) > 0) {
    if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    if (event.type == ENET_EVENT_TYPE_DISCONNECT) return;
  }
  enet_peer_reset(impl_->peer);
}

std::optional<TransportEvent> EnetClientTransport::Poll() {
  if (!impl_->open) return std::nullopt;
  ENetEvent event;
  while (enet_host_service(impl_->host, &event, 0) > 0) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        return TransportEvent{TransportEventType::Connected, protocol::Channel::Reliable, nullptr};
      case ENET_EVENT_TYPE_RECEIVE: {
        auto packet =
            std::make_shared<const protocol::Bytes>(event.packet->data, event.packet->data + event.packet->dataLength);
        const auto channel = event.channelID == 0 ? protocol::Channel::Reliable : protocol::Channel::Unreliable;
        enet_packet_destroy(event.packet);
        return TransportEvent{TransportEventType::Message, channel, std::move(packet)};
      }
      case ENET_EVENT_TYPE_DISCONNECT:
        impl_->open = false;
        return TransportEvent{TransportEventType::Disconnected, protocol::Channel::Reliable, nullptr};
      case ENET_EVENT_TYPE_NONE: break;
    }
  }
  return std::nullopt;
}

}  // namespace tavro::realtime
