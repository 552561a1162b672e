#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "services/backend/service_context.h"

namespace tavro::backendsvc {

// The state of one side of a friendship, stored as the entry's tag.
enum class FriendStatus { Friend = 0, Request = 1, Requested = 2, Response = 3, Subscriber = 4, None = 5 };

std::string FriendStatusName(FriendStatus status);
// A status by name ("friend") or number (0 or "0"); none for anything else.
std::optional<FriendStatus> ParseFriendStatus(const nlohmann::json& value);

nlohmann::json GetFriends(ServiceContext& ctx, const Session& session);
// Sets the tag on the entry `id` holds for `friendId`, when the caller is one
// of the two and the change is one a player may make:
//  - sending a request: the caller's own entry becomes "requested", the other's "request";
//  - accepting: either entry becomes "friend" once the other player asked (or accepted).
// Anything else is refused with NotAuthorized.
nlohmann::json SetFriendStatus(ServiceContext& ctx, const Session& session, const nlohmann::json& args);
// Removes both players' entries for each other (decline, withdraw, unfriend).
nlohmann::json RemoveFriend(ServiceContext& ctx, const Session& session, const nlohmann::json& args);

}  // namespace tavro::backendsvc
