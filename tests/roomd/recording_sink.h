#pragma once

#include <map>
#include <set>
#include <variant>
#include <vector>

#include "protocol/codec.h"
#include "services/roomd/room_service.h"

namespace tavro::roomd {

// Everything a room service sends in a test: each peer's messages decoded,
// every packet as it went out, and the peers it closed.
class RecordingSink final : public PeerSink {
 public:
  std::map<PeerId, std::vector<protocol::Message>> received;
  std::vector<protocol::Bytes> wire;
  std::set<PeerId> closed;

  void Send(PeerId peer, protocol::Channel, const protocol::Packet& packet) override {
    received[peer].push_back(protocol::Decode(*packet));
    wire.push_back(*packet);
  }
  void Close(PeerId peer) override { closed.insert(peer); }

  // The messages of type T that `peer` was sent, in order.
  template <typename T>
  std::vector<T> Received(PeerId peer) {
    std::vector<T> out;
    for (const auto& message : received[peer]) {
      if (const auto* typed = std::get_if<T>(&message)) out.push_back(*typed);
    }
    return out;
  }
};

}  // namespace tavro::roomd
