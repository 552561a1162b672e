#include "protocol/packet_pool.h"

#include "protocol/codec.h"

#include <atomic>

namespace tavro::protocol {

Packet PacketPool::Encode(const Message& message) {
  for (std::size_t tried = 0; tried < packets_.size(); ++tried) {
    std::shared_ptr<Bytes>& packet = packets_[next_];
    next_ = (next_ + 1) % packets_.size();
    if (packet.use_count() == 1) {
      // Pairs with the release in the last holder's drop: its reads of the bytes are done.
      std::atomic_thread_fence(std::memory_order_acquire);
      protocol::Encode(message, *packet);
      return packet;
    }
  }
  auto packet = std::make_shared<Bytes>();
  protocol::Encode(message, *packet);
  if (packets_.size() < capacity_) packets_.push_back(packet);
  return packet;
}

}  // namespace tavro::protocol
