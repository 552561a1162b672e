#include "services/backend/request_once.h"

#include "services/backend/errors.h"
#include "services/backend/player_data.h"

namespace tavro::backendsvc {

using nlohmann::json;

std::optional<std::string> CheckedRequestId(std::optional<std::string> requestId) {
  if (!requestId) return std::nullopt;
  if (requestId->empty()) throw ApiError(ErrorCode::InvalidParams, "requestId must not be empty");
  if (requestId->size() > 64) {
    throw ApiError(ErrorCode::InvalidParams, "member \"requestId\" is longer than 64 bytes");
  }
  return requestId;
}

void RefuseReusedRequestId(const std::string& requestId, const std::string& storedHash, const std::string& requestHash,
                           const std::string& noun) {
  if (storedHash != requestHash) {
    throw ApiError(ErrorCode::InvalidParams,
                   "requestId \"" + requestId + "\" was already used for a different " + noun);
  }
}

RequestOnce::RequestOnce(std::string playerId, std::optional<std::string> requestId, std::string requestHash,
                         std::string noun)
    : playerId_(std::move(playerId)),
      requestId_(std::move(requestId)),
      requestHash_(std::move(requestHash)),
      noun_(std::move(noun)) {}

json RequestOnce::Run(SqlTransaction& tx, std::int64_t now, const std::function<json()>& body) const {
  if (!requestId_) return body();
  // The player's row is locked before the claim: the claim's foreign key
  // takes a share lock on that row, and a body that then locks it for update
  // would deadlock with a concurrent call of the same player holding the
  // same share lock. Every caller thus takes the player's locks in one order.
  LockPlayer(tx, playerId_);
  // The id is claimed before anything else is written: a repeat arriving
  // while the first execution still runs waits here for its commit (on
  // PostgreSQL; SQLite runs one writer at a time) and then reads its answer.
  // A refused execution rolls the claim back with everything else.
  const bool claimed = !tx.Query(
                              "INSERT INTO purchases (player_id, request_id, request_hash, response, created) "
                              "VALUES ($1, $2, $3, '', $4) ON CONFLICT (player_id, request_id) DO NOTHING "
                              "RETURNING request_id",
                              {playerId_, *requestId_, requestHash_, now})
                            .empty();
  if (!claimed) {
    auto earlier = tx.Query("SELECT request_hash, response FROM purchases WHERE player_id = $1 AND request_id = $2",
                            {playerId_, *requestId_});
    if (earlier.empty())
      throw TransientConflict("requestId \"" + *requestId_ + "\" was claimed and released meanwhile");
    RefuseReusedRequestId(*requestId_, earlier.front().Text(0), requestHash_, noun_);
    return json::parse(earlier.front().Text(1));
  }
  json answer = body();
  tx.Execute("UPDATE purchases SET response = $3 WHERE player_id = $1 AND request_id = $2",
             {playerId_, *requestId_, answer.dump()});
  return answer;
}

}  // namespace tavro::backendsvc
