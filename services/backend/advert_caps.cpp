/*
 * Decides whether a player may be paid for another advert, from the times of the adverts already
 * paid in the last day. The gap, hourly and daily rules each propose a time when a report would
 * pass, and the latest one wins. Either that time lies ahead and the call throws, or the new
 * advert is recorded.
 */
#include "services/backend/advert_caps.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "services/backend/errors.h"
#include "services/backend/player_data.h"

namespace tavro::backendsvc {
namespace {

constexpr std::int64_t kAdvertHourMillis = 3600 * 1000;
constexpr std::int64_t kAdvertDayMillis = 24 * kAdvertHourMillis;

// Rounds up so that waiting the reported time is enough: 1001 ms gives 2 s, 1000 ms gives 1 s.
std::int64_t WholeSecondsUntil(std::int64_t fromMillis, std::int64_t toMillis) {
  return std::max<std::int64_t>(1, (toMillis - fromMillis + 999) / 1000);
}

// When a window of `windowMillis` holding `paid` (oldest first, all inside it)
// has room for one more under `cap`: once enough of the oldest have left it.
std::int64_t WindowOpensAt(const std::vector<std::int64_t>& paid, int cap, std::int64_t windowMillis) {
  // Needs a cap of at least 1 and at least that many entries, or the index falls outside the list.
  // With 3 paid and a cap of 2 it picks index 1, since two must leave before one fits.
  return paid[paid.size() - static_cast<std::size_t>(cap)] + windowMillis;
}

}  // namespace

void ClaimAdvertReward(SqlTransaction& tx, const BackendSettings& settings, const std::string& playerId,
                       std::int64_t nowMillis) {
  LockPlayer(tx, playerId);
  std::vector<std::int64_t> day;
  for (const SqlRow& row : tx.Query("SELECT created_ms FROM advert_rewards WHERE player_id = $1 AND created_ms > $2 "
                                    "ORDER BY created_ms",
                                    {playerId, nowMillis - kAdvertDayMillis})) {
    day.push_back(row.Int(0));
  }
  // Relies on the ascending order of the query. An advert exactly one hour old is left out, which
  // agrees with the opening time WindowOpensAt computes.
  const std::vector<std::int64_t> hour(std::upper_bound(day.begin(), day.end(), nowMillis - kAdvertHourMillis),
                                       day.end());

  std::int64_t allowedAt = nowMillis;
  std::string reason;
  const auto refuseUntil = [&](std::int64_t at, std::string why) {
    if (at <= allowedAt) return;
    allowedAt = at;
    reason = std::move(why);
  };
  // A setting of 0 switches its rule off. With a gap of 30 s and the last advert 10 s ago, the
  // wait is 20 s.
  if (settings.advertMinGapSeconds > 0 && !day.empty()) {
    refuseUntil(day.back() + settings.advertMinGapSeconds * 1000,
                fmt::format("an advert lasts at least {} s since the previous one", settings.advertMinGapSeconds));
  }
  if (settings.advertRewardsPerHour > 0 && hour.size() >= static_cast<std::size_t>(settings.advertRewardsPerHour)) {
    refuseUntil(WindowOpensAt(hour, settings.advertRewardsPerHour, kAdvertHourMillis),
                fmt::format("at most {} rewarded adverts an hour", settings.advertRewardsPerHour));
  }
  if (settings.advertRewardsPerDay > 0 && day.size() >= static_cast<std::size_t>(settings.advertRewardsPerDay)) {
    refuseUntil(WindowOpensAt(day, settings.advertRewardsPerDay, kAdvertDayMillis),
                fmt::format("at most {} rewarded adverts a day", settings.advertRewardsPerDay));
  }
  if (allowedAt > nowMillis) {
    const std::int64_t seconds = WholeSecondsUntil(nowMillis, allowedAt);
    throw ApiError(ErrorCode::AdvertRewardLimit, fmt::format("{}: the next report in {} s", reason, seconds), seconds);
  }
  // Only accepted reports are stored, so a refused one does not lengthen the wait.
  tx.Execute("INSERT INTO advert_rewards (player_id, created_ms) VALUES ($1, $2)", {playerId, nowMillis});
}

}  // namespace tavro::backendsvc
