#pragma once

#include "protocol/messages.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace tavro::protocol {

// Encodes messages into packets whose buffers are recycled: once every holder
// (receivers, the network, a cache) has let go of a packet, it is filled again,
// so steady traffic neither allocates nor frees. A packet is never written to
// while anyone still holds it.
class PacketPool {
 public:
  // Keeps at most `capacity` buffers for reuse; beyond that packets are plain allocations.
  explicit PacketPool(std::size_t capacity = 16) : capacity_(capacity) {}

  Packet Encode(const Message& message);

 private:
  std::vector<std::shared_ptr<Bytes>> packets_;
  std::size_t capacity_;
  std::size_t next_ = 0;  // where the search for a free packet starts
};

}  // namespace tavro::protocol
