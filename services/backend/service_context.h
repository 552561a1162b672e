#pragma once

#include <memory>
#include <mutex>

#include "protocol/session_ticket.h"
#include "services/backend/clock.h"
#include "services/backend/metrics.h"
#include "services/backend/password_hasher.h"
#include "services/backend/rate_limiter.h"
#include "services/backend/server_content.h"
#include "services/backend/settings.h"
#include "services/backend/storage/sql.h"
#include "services/backend/ticket_cache.h"

namespace tavro::backendsvc {

// The loaded server content; replaced whole when it is re-seeded.
class ContentHolder {
 public:
  std::shared_ptr<const ServerContent> Get() const {
    std::lock_guard lock(mutex_);
    return content_;
  }
  void Set(std::shared_ptr<const ServerContent> content) {
    std::lock_guard lock(mutex_);
    content_ = std::move(content);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const ServerContent> content_ = std::make_shared<ServerContent>();
};

// What every core operation works with.
struct ServiceContext {
  Database& db;
  const Clock& clock;
  PasswordHasher& hasher;
  const BackendSettings& settings;
  protocol::TicketKeyPair keys;
  ContentHolder content;
  VerifiedTicketCache tickets;
  PlayCounters play;
  RateLimiter messageSenders;  // private messages, by sender
};

// The player a verified session ticket names.
struct Session {
  std::string playerId;
  std::string displayName;
  std::string ticketHash;
  std::int64_t expires = 0;
};

}  // namespace tavro::backendsvc
