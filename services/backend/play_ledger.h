#pragma once

#include <cstdint>
#include <string>

#include "services/backend/metrics.h"
#include "services/backend/server_content.h"
#include "services/backend/settings.h"
#include "services/backend/storage/sql.h"

namespace tavro::backendsvc {

// Pays match results and played minutes only against what the room service
// recorded. Each function works inside the caller's transaction, which must
// hold the player's row lock (LockPlayer) when it names a player, so that a
// report and the record it waits for never miss each other.
struct PlayRules {
  const ServerContent& content;
  const BackendSettings& settings;
  std::int64_t nowMillis = 0;
};

// Drops every held report older than the hold time, tallied as unmatched.
// Call it before taking any player's row lock (it touches every player's rows).
void DropExpiredReports(SqlTransaction& tx, const PlayRules& rules, PlayTally& tally);

// A "FinishGame" report: pays the reward of `status` for the oldest round end
// of `game` recorded with the player present, ended within the pay window and
// not yet paid to them; holds the report when there is none. The player's own
// expired reports are dropped first.
void ReportFinish(SqlTransaction& tx, const PlayRules& rules, const std::string& playerId, const std::string& game,
                  const std::string& status, PlayTally& tally);

// An "AddPlayedTime" report: counts one minute of `game` while the whole
// minutes of recorded presence exceed the minutes counted; else holds it.
void ReportMinute(SqlTransaction& tx, const PlayRules& rules, const std::string& playerId, const std::string& game,
                  PlayTally& tally);

// Pays what the player's held reports can claim now, in arrival order.
void SettleHeldReports(SqlTransaction& tx, const PlayRules& rules, const std::string& playerId, PlayTally& tally);

}  // namespace tavro::backendsvc
