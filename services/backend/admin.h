#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/backend/server_content.h"
#include "services/backend/storage/sql.h"

namespace tavro::backendsvc {

// Operator actions that work on the database directly.
struct LedgerEntry {
  std::int64_t id = 0;
  std::string currency;
  std::int64_t delta = 0;
  std::int64_t balanceAfter = 0;
  std::string reason;
  std::string request;
  std::int64_t created = 0;
};

// Adds `amount` (negative takes; 0 is refused) with a ledger row; returns the
// balance as stored after the change.
std::int64_t AdminGrant(Database& db, const ServerContent& content, const std::string& playerId,
                        const std::string& currency, std::int64_t amount, const std::string& reason, std::int64_t now);
void AdminBan(Database& db, const std::string& playerId, std::int64_t until);
void AdminUnban(Database& db, const std::string& playerId);
// Marks the account deleted: it can no longer sign in and is hidden from other players.
void AdminDelete(Database& db, const std::string& playerId);
std::vector<LedgerEntry> AdminLedger(Database& db, const std::string& playerId);

}  // namespace tavro::backendsvc
