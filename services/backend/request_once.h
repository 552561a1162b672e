#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "services/backend/storage/sql.h"

namespace tavro::backendsvc {

// The optional `requestId` of a request that changes a player's balances or
// items: at most 64 bytes, not empty. None when the request carries none.
std::optional<std::string> CheckedRequestId(std::optional<std::string> requestId);

// Makes a request with a requestId run once per player: the first execution's
// answer is kept (in the purchases table, which all such requests share) in the
// same transaction as its effects, and a repeat with the same id gets that
// answer back without running again. An id already used for a different
// request (another hash) is refused with InvalidParams.
class RequestOnce {
 public:
  // `noun` names the kind of request in the refusal of a reused id.
  RequestOnce(std::string playerId, std::optional<std::string> requestId, std::string requestHash,
              std::string noun = "request");

  // Inside the request's write transaction, after the session check: the
  // earlier answer, or `body`'s, stored with the id. With an id, the player's
  // row is locked (LockPlayer) before the claim; a request that locks other
  // players too takes all its locks, in id order, before calling Run.
  nlohmann::json Run(SqlTransaction& tx, std::int64_t now, const std::function<nlohmann::json()>& body) const;

 private:
  std::string playerId_;
  std::optional<std::string> requestId_;
  std::string requestHash_;
  std::string noun_;
};

// InvalidParams ("requestId ... was already used for a different <noun>")
// unless the hash stored with the id is the request's.
void RefuseReusedRequestId(const std::string& requestId, const std::string& storedHash, const std::string& requestHash,
                           const std::string& noun);

}  // namespace tavro::backendsvc
