#pragma once

#include <cstdint>
#include <string>

#include "services/backend/settings.h"
#include "services/backend/storage/sql.h"

namespace tavro::backendsvc {

// Counts one paid rewarded advert of the player at `nowMillis`, inside the
// report's write transaction, or refuses it with AdvertRewardLimit and the
// seconds until a report would pass: sooner than the least gap after the
// previous paid one, or over the cap of the last hour or the last day. The
// player's row is locked first, so two reports racing for the last slot are
// counted one after the other.
void ClaimAdvertReward(SqlTransaction& tx, const BackendSettings& settings, const std::string& playerId,
                       std::int64_t nowMillis);

}  // namespace tavro::backendsvc
