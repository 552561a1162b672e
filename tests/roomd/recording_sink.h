#pragma once

#include <map>
#include <set>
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
};

}  // namespace tavro::roomd
