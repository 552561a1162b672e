#pragma once

#include <cstdint>
#include <optional>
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
// Adds one instance of a catalogue item (annotated "admin: " + reason);
// returns the new instance id. An item outside the catalogue is refused.
std::string AdminGrantItem(Database& db, const ServerContent& content, const std::string& playerId,
                           const std::string& itemId, const std::string& reason, std::int64_t now);
void AdminBan(Database& db, const std::string& playerId, std::int64_t until);
void AdminUnban(Database& db, const std::string& playerId);
// Marks the account deleted: it can no longer sign in and is hidden from other players.
void AdminDelete(Database& db, const std::string& playerId);
std::vector<LedgerEntry> AdminLedger(Database& db, const std::string& playerId);

// A round end the room service recorded with the player present, and what it paid them.
struct RecordedRound {
  std::int64_t endedMs = 0;
  std::string room;
  std::string game;
  std::int64_t round = 0;
  std::optional<std::string> paidStatus;                     // "Won" or "Lose"; none while not paid
  std::vector<std::pair<std::string, std::int64_t>> reward;  // currency and amount, as booked
};
struct PlayedMinutes {
  std::string game;
  std::int64_t seenMinutes = 0;  // whole minutes of recorded presence
  std::int64_t counted = 0;      // minutes "AddPlayedTime" has counted
};
struct PlayHistory {
  std::vector<RecordedRound> rounds;  // newest first
  std::vector<PlayedMinutes> minutes;
};
PlayHistory AdminRounds(Database& db, const std::string& playerId);

}  // namespace tavro::backendsvc
