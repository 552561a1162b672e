/*
 * Keeps verified tickets in 16 shards, each under its own mutex, so that requests with different
 * hashes seldom wait for each other.
 */
#include "services/backend/ticket_cache.h"

#include <functional>

namespace tavro::backendsvc {

VerifiedTicketCache::Shard& VerifiedTicketCache::ShardFor(const std::string& ticketHash) {
  return shards_[std::hash<std::string>{}(ticketHash) % shards_.size()];
}

std::optional<protocol::SessionTicket> VerifiedTicketCache::Find(const std::string& ticketHash) {
  Shard& shard = ShardFor(ticketHash);
  std::lock_guard lock(shard.mutex);
  auto it = shard.tickets.find(ticketHash);
  if (it == shard.tickets.end()) return std::nullopt;
  return it->second;
}

void VerifiedTicketCache::Remember(const std::string& ticketHash, const protocol::SessionTicket& ticket) {
  Shard& shard = ShardFor(ticketHash);
  std::lock_guard lock(shard.mutex);
  // Checked before the insert, so a shard holds at most 8192 tickets and the cache 131072. emplace
  // leaves an existing entry unchanged.
  if (shard.tickets.size() >= kShardCapacity) shard.tickets.clear();
  shard.tickets.emplace(ticketHash, ticket);
}

}  // namespace tavro::backendsvc
