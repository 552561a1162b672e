#pragma once

#include <nlohmann/json_fwd.hpp>

#include "services/backend/service_context.h"

namespace tavro::backendsvc {

// The mailbox of private messages a player receives while signed out.
inline constexpr std::size_t kMaxMessageCharacters = 1000;
inline constexpr std::int64_t kMailboxCapacity = 200;
inline constexpr std::int64_t kMessageLifetimeSeconds = 30 * 24 * 3600;

// {to, text}: stores a message from the session's player for `to`. Only
// between friends (both entries "friend"), at most kMaxMessageCharacters
// characters, within the per-sender rate, and while the mailbox has room.
nlohmann::json PostMessage(ServiceContext& ctx, const Session& session, const nlohmann::json& body);
// {"messages": [...]} oldest first; what is answered is removed, so each
// message is handed out once even to two drains at the same time.
nlohmann::json DrainMessages(ServiceContext& ctx, const Session& session);
// Removes every message older than its lifetime.
void PurgeExpiredMessages(ServiceContext& ctx);

}  // namespace tavro::backendsvc
