#include "services/roomd/enet_host.h"

#include "protocol/connect_cookie.h"
#include "services/roomd/connect_gate.h"

#include <enet/enet.h>
#include <enet/time.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace tavro::roomd {
namespace {

constexpr std::size_t kChannels = 2;
// A link that answered nothing for this long before ENet gave up on it was
// lost; a healthy one answers ENet's pings every half second.
constexpr enet_uint32 kLostAfterMilliseconds = 2000;
// The sweeps over every connection (stalled handshakes, last-heard times) run
// this often rather than every loop round, which comes with every datagram
// on a busy service; both judge spans of seconds.
constexpr double kSweepSeconds = 0.1;

std::string AddressText(const ENetAddress& address) {
  char host[64] = {};
  if (enet_address_get_host_ip(&address, host, sizeof host) != 0) return "unknown";
  return std::string(host) + ":" + std::to_string(address.port);
}

}  // namespace

struct EnetHost::Impl {
  struct Connection {
    ENetPeer* peer = nullptr;
    enet_uint32 heardAt = 0;  // ENet's last receive time, as of the last look
  };

  ENetHost* host = nullptr;
  std::unordered_map<PeerId, Connection> peers;
  std::uint64_t bytesIn = 0;
  std::uint64_t bytesOut = 0;
  PeerId nextPeer = 1;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  EnetHostSettings settings;
  ConnectGate gate;
  RoomService* service = nullptr;
  // Per peer slot: when ENet's own connect handshake began, or nothing.
  std::vector<std::optional<double>> handshakingSince;
  double nextSweepAt = 0;

  explicit Impl(const EnetHostSettings& hostSettings)
      : settings(hostSettings), gate(hostSettings.cookieSeconds, 4 * hostSettings.maxPeers) {}

  // A source that took the VERIFY_CONNECT but never acknowledges it would hold
  // its slot until ENet's peer timeout; it gets as long as a silent
  // connection has to introduce itself.
  void DropStalledHandshakes(double now, double limit) {
    for (std::size_t i = 0; i < host->peerCount; ++i) {
      ENetPeer& peer = host->peers[i];
      const bool handshaking = peer.state >= ENET_PEER_STATE_CONNECTING && peer.state < ENET_PEER_STATE_CONNECTED;
      if (!handshaking) {
        handshakingSince[i].reset();
      } else if (!handshakingSince[i]) {
        handshakingSince[i] = now;
      } else if (now - *handshakingSince[i] > limit) {
        enet_peer_reset(&peer);
        handshakingSince[i].reset();
      }
    }
  }

  double Now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }

  // Moves ENet's 32-bit traffic totals into ours before they can wrap.
  void CountTraffic() {
    bytesIn += host->totalReceivedData;
    bytesOut += host->totalSentData;
    host->totalReceivedData = 0;
    host->totalSentData = 0;
  }

  void NoteHeard() {
    for (auto& [id, connection] : peers) connection.heardAt = connection.peer->lastReceiveTime;
  }

  // Whether ENet still holds a connection in any state.
  bool AnyPeerActive() const {
    for (std::size_t i = 0; i < host->peerCount; ++i) {
      if (host->peers[i].state != ENET_PEER_STATE_DISCONNECTED) return true;
    }
    return false;
  }

  // Connections from `host` that have not introduced themselves yet,
  // including those ENet is still setting up.
  std::size_t Pending(enet_uint32 address) const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < this->host->peerCount; ++i) {
      const ENetPeer& peer = this->host->peers[i];
      if (peer.address.host != address) continue;
      switch (peer.state) {
        case ENET_PEER_STATE_CONNECTING:
        case ENET_PEER_STATE_ACKNOWLEDGING_CONNECT:
        case ENET_PEER_STATE_CONNECTION_PENDING:
        case ENET_PEER_STATE_CONNECTION_SUCCEEDED: ++count; break;
        case ENET_PEER_STATE_CONNECTED:
          if (peer.data == nullptr ||
              !service->Introduced(static_cast<PeerId>(reinterpret_cast<std::uintptr_t>(peer.data)))) {
            ++count;
          }
          break;
        default: break;
      }
    }
    return count;
  }

  // Every received datagram passes here first; 1 consumes it. Handshake
  // datagrams are answered by the gate; a datagram addressed to no peer
  // (ENet's connect attempt) goes on only from a proven source with room
  // for one more pending connection.
  int Intercept() {
    const std::span<const std::uint8_t> datagram(host->receivedData, host->receivedDataLength);
    const SourceAddress source{host->receivedAddress.host, host->receivedAddress.port};
    if (protocol::HandshakeKindOf(datagram)) {
      if (const auto reply = gate.OnHandshake(source, datagram, Now())) {
        ENetBuffer buffer{const_cast<std::uint8_t*>(reply->data()), reply->size()};
        if (enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1) > 0) bytesOut += reply->size();
      }
      return 1;
    }
    if (datagram.size() < sizeof(enet_uint16)) return 1;
    const auto header = static_cast<enet_uint16>((datagram[0] << 8) | datagram[1]);
    const auto peerId = header & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    if (peerId != ENET_PROTOCOL_MAXIMUM_PEER_ID) return 0;
    if (!gate.Proven(source, Now())) return 1;
    return Pending(source.host) < settings.maxPendingPerAddress ? 0 : 1;
  }

  // ENet's intercept hook carries no user pointer; the host being serviced
  // on this thread is set around every enet_host_service call.
  static thread_local Impl* servicing;
  struct Servicing {
    explicit Servicing(Impl* impl) { servicing = impl; }
    ~Servicing() { servicing = nullptr; }
    Servicing(const Servicing&) = delete;
    Servicing& operator=(const Servicing&) = delete;
  };
  static int ENET_CALLBACK InterceptDatagram(ENetHost*, ENetEvent*) { return servicing->Intercept(); }
};

thread_local EnetHost::Impl* EnetHost::Impl::servicing = nullptr;

EnetHost::EnetHost(const std::string& address, std::uint16_t port, RoomServiceSettings settings,
                   EnetHostSettings hostSettings)
    : impl_(std::make_unique<Impl>(hostSettings)) {
  if (hostSettings.maxPeers == 0 || hostSettings.maxPeers > ENET_PROTOCOL_MAXIMUM_PEER_ID) {
    throw std::invalid_argument("the peer table holds 1 to " + std::to_string(ENET_PROTOCOL_MAXIMUM_PEER_ID) +
                                " connections");
  }
  if (enet_initialize() != 0) throw std::runtime_error("ENet failed to initialise");
  ENetAddress bind{};
  if (enet_address_set_host_ip(&bind, address.c_str()) != 0) {
    enet_deinitialize();
    throw std::runtime_error("not an IP address to listen on: " + address);
  }
  bind.port = port;
  impl_->host = enet_host_create(&bind, hostSettings.maxPeers, kChannels, 0, 0);
  if (impl_->host == nullptr) {
    enet_deinitialize();
    throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
  }
  impl_->host->intercept = Impl::InterceptDatagram;
  enet_socket_set_option(impl_->host->socket, ENET_SOCKOPT_RCVBUF, hostSettings.socketBufferBytes);
  enet_socket_set_option(impl_->host->socket, ENET_SOCKOPT_SNDBUF, hostSettings.socketBufferBytes);
  impl_->handshakingSince.resize(impl_->host->peerCount);
  // Messages a little over the service's limits still arrive and are counted
  // as oversized; much larger ones ENet refuses before buffering them.
  impl_->host->maximumPacketSize = 4 * std::max(settings.maxReliableMessageBytes, settings.maxDatagramBytes);
  service_ = std::make_unique<RoomService>(std::move(settings), *this);
  impl_->service = service_.get();
}

EnetHost::~EnetHost() {
  for (auto& [id, connection] : impl_->peers) enet_peer_disconnect_now(connection.peer, 0);
  enet_host_destroy(impl_->host);
  enet_deinitialize();
}

std::uint16_t EnetHost::Port() const { return impl_->host->address.port; }
std::uint64_t EnetHost::BytesIn() const { return impl_->bytesIn + impl_->host->totalReceivedData; }
std::uint64_t EnetHost::BytesOut() const { return impl_->bytesOut + impl_->host->totalSentData; }

void EnetHost::RunOnce(int timeoutMs) {
  if (const double now = impl_->Now(); now >= impl_->nextSweepAt) {
    impl_->nextSweepAt = now + kSweepSeconds;
    impl_->DropStalledHandshakes(now, service_->Settings().helloTimeoutSeconds);
    impl_->NoteHeard();
  }
  service_->Tick(impl_->Now());
  ENetEvent event;
  int waitMs = timeoutMs;
  const Impl::Servicing scope(impl_.get());
  while (enet_host_service(impl_->host, &event, static_cast<enet_uint32>(waitMs)) > 0) {
    waitMs = 0;  // drain what is there, then hand control back
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        const PeerId id = impl_->nextPeer++;
        event.peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
        impl_->peers.emplace(id, Impl::Connection{event.peer, event.peer->lastReceiveTime});
        service_->OnConnect(id, AddressText(event.peer->address));
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        const auto id = static_cast<PeerId>(reinterpret_cast<std::uintptr_t>(event.peer->data));
        const auto channel = event.channelID == 0 ? protocol::Channel::Reliable : protocol::Channel::Unreliable;
        if (impl_->peers.contains(id)) {
          service_->OnMessage(id, channel, {event.packet->data, event.packet->dataLength});
        }
        enet_packet_destroy(event.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        const auto id = static_cast<PeerId>(reinterpret_cast<std::uintptr_t>(event.peer->data));
        event.peer->data = nullptr;
        const auto it = impl_->peers.find(id);
        if (it == impl_->peers.end()) break;
        const bool lost = ENET_TIME_DIFFERENCE(impl_->host->serviceTime, it->second.heardAt) >= kLostAfterMilliseconds;
        impl_->peers.erase(it);
        service_->OnDisconnect(id, lost ? CloseCause::Lost : CloseCause::ClientLeft);
        break;
      }
      case ENET_EVENT_TYPE_NONE: break;
    }
  }
  enet_host_flush(impl_->host);
  impl_->CountTraffic();
}

void EnetHost::Run(const std::atomic<bool>& stop, const std::function<void()>& afterTick) {
  while (!stop.load()) {
    RunOnce(5);
    if (afterTick) afterTick();
  }
}

void EnetHost::Shutdown() {
  service_->Shutdown();
  enet_host_flush(impl_->host);
  const double end = impl_->Now() + impl_->settings.shutdownGraceSeconds;
  while (impl_->AnyPeerActive() && impl_->Now() < end) RunOnce(5);
}

void EnetHost::Send(PeerId peer, protocol::Channel channel, const protocol::Packet& packet) {
  const auto it = impl_->peers.find(peer);
  if (it == impl_->peers.end()) return;
  ENetPeer* to = it->second.peer;
  const bool reliable = channel == protocol::Channel::Reliable;
  ENetPacket* out = enet_packet_create(packet->data(), packet->size(),
                                       reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
  if (out == nullptr || enet_peer_send(to, reliable ? 0 : 1, out) != 0) {
    if (out != nullptr) enet_packet_destroy(out);
    spdlog::warn("roomd: could not queue a packet for peer {}", peer);
  }
}

void EnetHost::Close(PeerId peer) {
  const auto it = impl_->peers.find(peer);
  if (it == impl_->peers.end()) return;
  it->second.peer->data = nullptr;
  enet_peer_disconnect_later(it->second.peer, 0);
  impl_->peers.erase(it);
}

}  // namespace tavro::roomd
