/*
 * Serves title data, a player's read-only data and leaderboards to a logged-in session, and
 * supplies the small read and write helpers that other code uses inside its own transactions. The
 * three Get functions check the session in the same read transaction that fetches the data. The
 * helpers take a transaction from the caller and do no session check or locking of their own, so
 * code that reads a value, changes it and writes it back calls LockPlayer first.
 */
#include "services/backend/player_data.h"

#include <sstream>

#include <nlohmann/json.hpp>

#include "services/backend/accounts.h"
#include "services/backend/errors.h"

namespace tavro::backendsvc {

using nlohmann::json;

// Spaces are kept and repeated keys are not merged, so "a,,b,a" gives three parts, and each counts
// towards the limit of 100.
std::vector<std::string> SplitKeys(const std::string& keys) {
  std::vector<std::string> out;
  std::stringstream stream(keys);
  for (std::string key; std::getline(stream, key, ',');) {
    if (!key.empty()) out.push_back(key);
  }
  if (out.size() > 100) throw ApiError(ErrorCode::InvalidParams, "at most 100 keys per request");
  return out;
}

json GetTitleData(ServiceContext& ctx, const Session& session, const std::optional<std::string>& keys) {
  return ReadTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, ctx.clock.NowSeconds());
    json data = json::object();
    // No key list means every entry, while a list with no usable part, such as ",", gives an empty
    // object.
    if (keys) {
      for (const auto& key : SplitKeys(*keys)) {
        auto rows = tx.Query("SELECT value FROM title_data WHERE data_key = $1", {key});
        // Keys that are not stored are left out of the answer rather than returned as null or
        // refused.
        if (!rows.empty()) data[key] = rows.front().Text(0);
      }
    } else {
      for (const auto& row : tx.Query("SELECT data_key, value FROM title_data")) data[row.Text(0)] = row.Text(1);
    }
    return json{{"data", data}};
  });
}

json GetReadOnlyData(ServiceContext& ctx, const Session& session, const std::optional<std::string>& keys) {
  return ReadTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, ctx.clock.NowSeconds());
    json data = json::object();
    if (keys) {
      for (const auto& key : SplitKeys(*keys)) {
        // The player id comes from the session and not from the request, so a caller reads only
        // their own data.
        if (auto value = ReadOnlyValue(tx, session.playerId, key)) data[key] = *value;
      }
    } else {
      for (const auto& row :
           tx.Query("SELECT data_key, value FROM readonly_data WHERE player_id = $1", {session.playerId})) {
        data[row.Text(0)] = row.Text(1);
      }
    }
    return json{{"data", data}};
  });
}

json GetLeaderboard(ServiceContext& ctx, const Session& session, const std::string& statistic, std::int64_t start,
                    std::int64_t max) {
  if (start < 0 || max < 1 || max > 100) {
    throw ApiError(ErrorCode::InvalidParams, "start must be 0 or more and max between 1 and 100");
  }
  const std::int64_t now = ctx.clock.NowSeconds();
  return ReadTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, now);
    // Ties are ordered by player id, so equal scores keep their order from one page to the next.
    // Deleted players and those banned beyond now are filtered out before the offset applies, so
    // they leave no gap in the positions.
    auto rows = tx.Query(
        "SELECT s.player_id, s.value, p.display_name FROM statistics s "
        "JOIN players p ON p.id = s.player_id "
        "WHERE s.name = $1 AND p.deleted = 0 AND p.banned_until <= $2 "
        "ORDER BY s.value DESC, s.player_id LIMIT $3 OFFSET $4",
        {statistic, now, max, start});
    json board = json::array();
    // Positions count from 0: a page asked for with start 20 begins at position 20, the 21st
    // player.
    std::int64_t position = start;
    for (const auto& row : rows) {
      board.push_back(json{{"position", position++},
                           {"statValue", row.Int(1)},
                           {"playerId", row.Text(0)},
                           {"displayName", row.Text(2)},
                           {"profile", ProfileOf(tx, row.Text(0), now)}});
    }
    return json{{"leaderboard", board}};
  });
}

void LockPlayer(SqlTransaction& tx, const std::string& playerId) {
  if (tx.engine() == SqlEngine::SQLite) return;
  // Only the lock matters, so the result is ignored. An id without a row in players locks nothing
  // and raises no error here.
  tx.Query(std::string("SELECT id FROM players WHERE id = $1") + std::string(LockRowsClause(tx.engine())), {playerId});
}

std::optional<std::string> ReadOnlyValue(SqlTransaction& tx, const std::string& playerId, const std::string& key) {
  auto rows = tx.Query("SELECT value FROM readonly_data WHERE player_id = $1 AND data_key = $2", {playerId, key});
  if (rows.empty()) return std::nullopt;
  return rows.front().Text(0);
}

void SetReadOnlyValue(SqlTransaction& tx, const std::string& playerId, const std::string& key,
                      const std::string& value) {
  tx.Execute(
      "INSERT INTO readonly_data (player_id, data_key, value) VALUES ($1, $2, $3) "
      "ON CONFLICT (player_id, data_key) DO UPDATE SET value = excluded.value",
      {playerId, key, value});
}

json ReadOnlyArray(SqlTransaction& tx, const std::string& playerId, const std::string& key) {
  auto value = ReadOnlyValue(tx, playerId, key);
  if (!value) return json::array();
  // With exceptions turned off, malformed text parses to a discarded value, which is not an array.
  // Broken JSON and JSON of another type therefore both end in the error below, and only an absent
  // value counts as empty.
  json parsed = json::parse(*value, nullptr, false);
  if (!parsed.is_array())
    throw std::runtime_error("read-only data " + key + " of " + playerId + " is not a JSON array");
  return parsed;
}

// The addition happens inside the statement, so no earlier read is needed: a stored 7 with a delta
// of 1 becomes 8, and a missing statistic starts at the delta.
void AddStatistic(SqlTransaction& tx, const std::string& playerId, const std::string& name, std::int64_t delta) {
  tx.Execute(
      "INSERT INTO statistics (player_id, name, value) VALUES ($1, $2, $3) "
      "ON CONFLICT (player_id, name) DO UPDATE SET value = statistics.value + excluded.value",
      {playerId, name, delta});
}

}  // namespace tavro::backendsvc
