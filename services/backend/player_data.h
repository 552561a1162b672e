#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "services/backend/service_context.h"
#include "services/backend/storage/sql.h"

namespace tavro::backendsvc {

// "a,b,c" → {"a","b","c"}; empty parts dropped.
std::vector<std::string> SplitKeys(const std::string& keys);

nlohmann::json GetTitleData(ServiceContext& ctx, const Session& session, const std::optional<std::string>& keys);
nlohmann::json GetReadOnlyData(ServiceContext& ctx, const Session& session, const std::optional<std::string>& keys);
nlohmann::json GetLeaderboard(ServiceContext& ctx, const Session& session, const std::string& statistic,
                              std::int64_t start, std::int64_t max);

// Serialises read-modify-write work on one player's data across concurrent
// transactions (a row lock on PostgreSQL; SQLite writers already take turns).
// Call it before reading a value that is then written back.
void LockPlayer(SqlTransaction& tx, const std::string& playerId);

std::optional<std::string> ReadOnlyValue(SqlTransaction& tx, const std::string& playerId, const std::string& key);
void SetReadOnlyValue(SqlTransaction& tx, const std::string& playerId, const std::string& key,
                      const std::string& value);
// A read-only value that holds a JSON array; empty when absent.
nlohmann::json ReadOnlyArray(SqlTransaction& tx, const std::string& playerId, const std::string& key);
void AddStatistic(SqlTransaction& tx, const std::string& playerId, const std::string& name, std::int64_t delta);

}  // namespace tavro::backendsvc
