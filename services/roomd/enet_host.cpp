#include "services/roomd/enet_host.h"

#include <enet/enet.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <stdexcept>
#include <unordered_map>

namespace tavro::roomd {
namespace {

constexpr std::size_t kChannels = 2;
constexpr std::size_t kMaxPeers = 1024;

}  // namespace

struct EnetHost::Impl {
  ENetHost* host = nullptr;
  std::unordered_map<PeerId, ENetPeer*> peers;
  PeerId nextPeer = 1;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  double Now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
};

EnetHost::EnetHost(const std::string& address, std::uint16_t port, RoomServiceSettings settings)
    : impl_(std::make_unique<Impl>()) {
  if (enet_initialize() != 0) throw std::runtime_error("ENet failed to initialise");
  ENetAddress bind{};
  if (enet_address_set_host_ip(&bind, address.c_str()) != 0) {
    enet_deinitialize();
    throw std::runtime_error("not an IP address to listen on: " + address);
  }
  bind.port = port;
  impl_->host = enet_host_create(&bind, kMaxPeers, kChannels, 0, 0);
  if (impl_->host == nullptr) {
    enet_deinitialize();
    throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
  }
  // Messages a little over the service's limits still arrive and are counted
  // as oversized; much larger ones ENet refuses before buffering them.
  impl_->host->maximumPacketSize = 4 * std::max(settings.maxReliableMessageBytes, settings.maxDatagramBytes);
  service_ = std::make_unique<RoomService>(std::move(settings), *this);
}

EnetHost::~EnetHost() {
  for (auto& [id, peer] : impl_->peers) enet_peer_disconnect_now(peer, 0);
  enet_host_destroy(impl_->host);
  enet_deinitialize();
}

std::uint16_t EnetHost::Port() const { return impl_->host->address.port; }

void EnetHost::RunOnce(int timeoutMs) {
  service_->Tick(impl_->Now());
  ENetEvent event;
  int waitMs = timeoutMs;
  while (enet_host_service(impl_->host, &event, static_cast<enet_uint32>(waitMs)) > 0) {
    waitMs = 0;  // drain what is there, then hand control back
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        const PeerId id = impl_->nextPeer++;
        event.peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
        impl_->peers.emplace(id, event.peer);
        service_->OnConnect(id);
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
        if (impl_->peers.erase(id) > 0) service_->OnDisconnect(id);
        event.peer->data = nullptr;
        break;
      }
      case ENET_EVENT_TYPE_NONE: break;
    }
  }
  enet_host_flush(impl_->host);
}

void EnetHost::Run(const std::atomic<bool>& stop) {
  while (!stop.load()) RunOnce(5);
}

void EnetHost::Send(PeerId peer, protocol::Channel channel, const protocol::Packet& packet) {
  const auto it = impl_->peers.find(peer);
  if (it == impl_->peers.end()) return;
  const bool reliable = channel == protocol::Channel::Reliable;
  ENetPacket* out = enet_packet_create(packet->data(), packet->size(),
                                       reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
  if (out == nullptr || enet_peer_send(it->second, reliable ? 0 : 1, out) != 0) {
    if (out != nullptr) enet_packet_destroy(out);
    spdlog::warn("roomd: could not queue a packet for peer {}", peer);
  }
}

void EnetHost::Close(PeerId peer) {
  const auto it = impl_->peers.find(peer);
  if (it == impl_->peers.end()) return;
  it->second->data = nullptr;
  enet_peer_disconnect_later(it->second, 0);
  impl_->peers.erase(it);
}

}  // namespace tavro::roomd
