#include "platform/realtime/enet_client_transport.h"

#include "protocol/connect_cookie.h"

#include <enet/enet.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavro::realtime {
namespace {
using Clock = std::chrono::steady_clock;
constexpr enet_uint32 kGoodbyeWaitMilliseconds = 250;
// The cookie request (and, while ENet connects, the cookie presentation) is
// sent again at this interval, since either datagram may be lost.
constexpr auto kHandshakeResend = std::chrono::milliseconds(250);
constexpr auto kCookieTimeout = std::chrono::seconds(3);
}  // namespace

// Connecting runs in two stages: the cookie exchange (see
// protocol/connect_cookie.h) on the ENet socket itself, so the service sees
// the same source port, then ENet's own connect.
struct EnetClientTransport::Impl {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  ENetAddress server{};
  std::string serverName;
  bool open = true;
  std::optional<protocol::ConnectCookie> cookie;
  Clock::time_point started = Clock::now();
  Clock::time_point lastHandshake{};

  void SendRaw(const std::vector<std::uint8_t>& datagram) {
    ENetBuffer buffer{const_cast<std::uint8_t*>(datagram.data()), datagram.size()};
    enet_socket_send(host->socket, &server, &buffer, 1);
    lastHandshake = Clock::now();
  }

  void SendHandshake() {
    if (cookie) {
      SendRaw(protocol::EncodeCookie(protocol::HandshakeKind::CookiePresentation, *cookie));
    } else {
      SendRaw(protocol::EncodeCookieRequest());
    }
  }

  // Takes the service's cookie reply off the socket; other handshake
  // datagrams, and anything not from the service, are dropped.
  int Intercept() {
    const std::span<const std::uint8_t> datagram(host->receivedData, host->receivedDataLength);
    const bool fromServer = host->receivedAddress.host == server.host && host->receivedAddress.port == server.port;
    if (!protocol::HandshakeKindOf(datagram)) return fromServer ? 0 : 1;
    if (fromServer && !cookie) cookie = protocol::DecodeCookie(protocol::HandshakeKind::CookieReply, datagram);
    return 1;
  }

  // Moves the handshake on; false when it has failed.
  bool Advance() {
    if (peer == nullptr && cookie) {
      SendHandshake();
      peer = enet_host_connect(host, &server, 2, 0);
      if (peer == nullptr) {
        spdlog::warn("realtime: ENet could not start a connection to {}", serverName);
        return false;
      }
      return true;
    }
    if (peer == nullptr && Clock::now() - started > kCookieTimeout) {
      spdlog::warn("realtime: the room service at {} did not answer the connect handshake within {} s", serverName,
                   std::chrono::duration_cast<std::chrono::seconds>(kCookieTimeout).count());
      return false;
    }
    if ((peer == nullptr || peer->state != ENET_PEER_STATE_CONNECTED) &&
        Clock::now() - lastHandshake >= kHandshakeResend) {
      SendHandshake();
    }
    return true;
  }

  // ENet's intercept hook carries no user pointer; the transport being
  // serviced on this thread is set around every enet_host_service call.
  static thread_local Impl* servicing;
  struct Servicing {
    explicit Servicing(Impl* impl) { servicing = impl; }
    ~Servicing() { servicing = nullptr; }
    Servicing(const Servicing&) = delete;
    Servicing& operator=(const Servicing&) = delete;
  };
  static int ENET_CALLBACK InterceptDatagram(ENetHost*, ENetEvent*) { return servicing->Intercept(); }
};

thread_local EnetClientTransport::Impl* EnetClientTransport::Impl::servicing = nullptr;

EnetClientTransport::EnetClientTransport(const std::string& host, std::uint16_t port)
    : impl_(std::make_unique<Impl>()) {
  if (enet_initialize() != 0) throw std::runtime_error("ENet failed to initialise");
  impl_->serverName = host + ":" + std::to_string(port);
  impl_->host = enet_host_create(nullptr, 1, 2, 0, 0);
  if (impl_->host == nullptr || enet_address_set_host(&impl_->server, host.c_str()) != 0) {
    if (impl_->host != nullptr) enet_host_destroy(impl_->host);
    enet_deinitialize();
    throw std::runtime_error("cannot connect to the room service at " + impl_->serverName);
  }
  impl_->server.port = port;
  impl_->host->intercept = Impl::InterceptDatagram;
  impl_->SendHandshake();
}

EnetClientTransport::~EnetClientTransport() {
  Disconnect();
  enet_host_destroy(impl_->host);
  enet_deinitialize();
}

void EnetClientTransport::Send(protocol::Channel channel, protocol::Packet packet) {
  if (!impl_->open || impl_->peer == nullptr) return;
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
  if (impl_->peer == nullptr) return;
  // Queued messages go first, then the goodbye; waiting briefly for the
  // service's acknowledgement lets it free the player's seat at once
  // instead of after ENet's peer timeout.
  enet_peer_disconnect_later(impl_->peer, 0);
  ENetEvent event;
  const Impl::Servicing scope(impl_.get());
  while (enet_host_service(impl_->host, &event, kGoodbyeWaitMilliseconds) > 0) {
    if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    if (event.type == ENET_EVENT_TYPE_DISCONNECT) return;
  }
  enet_peer_reset(impl_->peer);
}

std::optional<TransportEvent> EnetClientTransport::Poll() {
  if (!impl_->open) return std::nullopt;
  ENetEvent event;
  const Impl::Servicing scope(impl_.get());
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
  if (!impl_->Advance()) {
    impl_->open = false;
    return TransportEvent{TransportEventType::Disconnected, protocol::Channel::Reliable, nullptr};
  }
  return std::nullopt;
}

}  // namespace tavro::realtime
