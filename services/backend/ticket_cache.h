#pragma once

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "protocol/session_ticket.h"

namespace tavro::backendsvc {

// Tickets whose signature already verified, by the SHA-256 of their exact text,
// so a player's every request does not pay for an Ed25519 verification. Expiry
// is still checked on every use by the caller. Bounded: a full shard is emptied.
class VerifiedTicketCache {
 public:
  std::optional<protocol::SessionTicket> Find(const std::string& ticketHash);
  void Remember(const std::string& ticketHash, const protocol::SessionTicket& ticket);

 private:
  static constexpr std::size_t kShardCapacity = 8192;
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, protocol::SessionTicket> tickets;
  };
  Shard& ShardFor(const std::string& ticketHash);
  std::array<Shard, 16> shards_;
};

}  // namespace tavro::backendsvc
