#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "services/backend/service_context.h"
#include "services/backend/storage/sql.h"

namespace tavro::backendsvc {

// Sign-in: each answers {playerId, sessionTicket, deviceToken}.
nlohmann::json Register(ServiceContext& ctx, const nlohmann::json& body, const std::string& address);
nlohmann::json Login(ServiceContext& ctx, const nlohmann::json& body, const std::string& address);
nlohmann::json LoginWithDevice(ServiceContext& ctx, const nlohmann::json& body, const std::string& address);
// Revokes the presented ticket and the device token chain (all the player's chains without a token).
nlohmann::json Logout(ServiceContext& ctx, const Session& session, const nlohmann::json& body);
// Always {}: whether the address belongs to an account is never revealed.
nlohmann::json RequestRecovery(ServiceContext& ctx, const nlohmann::json& body);
// {code, password} from the recovery mail: sets the password and revokes every device token.
nlohmann::json ResetPassword(ServiceContext& ctx, const nlohmann::json& body);

// Verifies "Bearer <ticket>" (signature and expiry); NotAuthenticated otherwise.
Session Authenticate(ServiceContext& ctx, const std::optional<std::string>& authorization);
// Inside a request's transaction: the account still exists and is not banned,
// and the ticket was not revoked.
void CheckSession(SqlTransaction& tx, const Session& session, std::int64_t now);
// The same check on values read elsewhere: banned_until, deleted, and the
// number of revocations of the ticket; `found` false when the account is gone.
void CheckSessionState(bool found, std::int64_t bannedUntil, bool deleted, std::int64_t revocations, std::int64_t now);

nlohmann::json GetMe(ServiceContext& ctx, const Session& session);
nlohmann::json GetPlayer(ServiceContext& ctx, const Session& session, const std::string& playerId);
nlohmann::json FindPlayer(ServiceContext& ctx, const Session& session, const std::string& displayName);
nlohmann::json UpdateMe(ServiceContext& ctx, const Session& session, const nlohmann::json& body);

// The public part of an account, for other players; none when there is no such live account.
std::optional<nlohmann::json> PublicAccount(SqlTransaction& tx, const std::string& playerId);
// The profile fields a friend list, leaderboard or profile shows.
nlohmann::json ProfileOf(SqlTransaction& tx, const std::string& playerId, std::int64_t now);

}  // namespace tavro::backendsvc
