/*
 * Each operator action opens one transaction, confirms through RequirePlayer that the player row
 * exists, and only then reads or changes data. Grants check currency, item, reason and amount
 * before the transaction starts, so a bad argument never reaches the database. The history readers
 * build their results from the ledger and play tables. Failures surface as standard exceptions
 * carrying a readable message.
 */
#include "services/backend/admin.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "services/backend/economy.h"
#include "services/backend/secrets.h"

namespace tavro::backendsvc {

namespace {
// Looks only for the row, so a banned account passes, and so does one AdminDelete has marked.
// Callers run it first in their own transaction, before anything is written.
void RequirePlayer(SqlTransaction& tx, const std::string& playerId) {
  if (tx.Query("SELECT 1 FROM players WHERE id = $1", {playerId}).empty()) {
    throw std::runtime_error("no player with id " + playerId);
  }
}
}  // namespace

std::int64_t AdminGrant(Database& db, const ServerContent& content, const std::string& playerId,
                        const std::string& currency, std::int64_t amount, const std::string& reason, std::int64_t now) {
  if (!content.IsCurrency(currency)) throw std::runtime_error("unknown currency " + currency);
  if (reason.empty()) throw std::runtime_error("a grant needs a reason");
  if (amount == 0) throw std::invalid_argument("a grant of amount 0 changes nothing");
  return WriteTx(db, [&](SqlTransaction& tx) {
    RequirePlayer(tx, playerId);
    // The request key is random and new for each call, so running the same grant twice books two
    // separate ledger entries instead of being matched as a repeat.
    return ChangeBalance(tx, playerId, currency, amount, "admin: " + reason, "admin:" + RandomHexId(), now);
  });
}

std::string AdminGrantItem(Database& db, const ServerContent& content, const std::string& playerId,
                           const std::string& itemId, const std::string& reason, std::int64_t now) {
  if (content.FindItem(itemId) == nullptr) throw std::runtime_error("unknown item " + itemId);
  if (reason.empty()) throw std::runtime_error("a grant needs a reason");
  return WriteTx(db, [&](SqlTransaction& tx) {
    RequirePlayer(tx, playerId);
    const nlohmann::json instance = GrantItem(tx, playerId, itemId, "admin: " + reason, "admin:" + RandomHexId(), now);
    return instance.at("itemInstanceId").get<std::string>();
  });
}

// Overwrites any earlier end time, so a second ban can shorten the first as well as extend it.
// AdminUnban clears the ban by storing 0.
void AdminBan(Database& db, const std::string& playerId, std::int64_t until) {
  WriteTx(db, [&](SqlTransaction& tx) {
    RequirePlayer(tx, playerId);
    tx.Execute("UPDATE players SET banned_until = $2 WHERE id = $1", {playerId, until});
  });
}

void AdminUnban(Database& db, const std::string& playerId) {
  WriteTx(db, [&](SqlTransaction& tx) {
    RequirePlayer(tx, playerId);
    tx.Execute("UPDATE players SET banned_until = 0 WHERE id = $1", {playerId});
  });
}

// The player row stays and is only flagged, so the ledger and rounds can still be listed
// afterwards. Friendships go in both directions, because the player may stand on either side of a
// row.
void AdminDelete(Database& db, const std::string& playerId) {
  WriteTx(db, [&](SqlTransaction& tx) {
    RequirePlayer(tx, playerId);
    tx.Execute("UPDATE players SET deleted = 1 WHERE id = $1", {playerId});
    tx.Execute("UPDATE device_tokens SET state = 'revoked' WHERE player_id = $1", {playerId});
    tx.Execute("DELETE FROM friends WHERE player_id = $1 OR friend_id = $1", {playerId});
  });
}

std::vector<LedgerEntry> AdminLedger(Database& db, const std::string& playerId) {
  return ReadTx(db, [&](SqlTransaction& tx) {
    RequirePlayer(tx, playerId);
    std::vector<LedgerEntry> entries;
    for (const auto& row : tx.Query("SELECT id, currency, delta, balance_after, reason, request, created FROM ledger "
                                    "WHERE player_id = $1 ORDER BY id",
                                    {playerId})) {
      // Values are placed by position: the SELECT's column order must match the field order of
      // LedgerEntry.
      entries.push_back(
          LedgerEntry{row.Int(0), row.Text(1), row.Int(2), row.Int(3), row.Text(4), row.Text(5), row.Int(6)});
    }
    return entries;
  });
}

PlayHistory AdminRounds(Database& db, const std::string& playerId) {
  return ReadTx(db, [&](SqlTransaction& tx) {
    RequirePlayer(tx, playerId);
    PlayHistory history;
    for (const auto& row : tx.Query("SELECT r.id, r.ended_ms, r.room, r.game, r.round, p.paid_status "
                                    "FROM play_round_players p JOIN play_rounds r ON r.id = p.round_id "
                                    "WHERE p.player_id = $1 ORDER BY p.ended_ms DESC, r.id",
                                    {playerId})) {
      RecordedRound round{row.Int(1), row.Text(2), row.Text(3), row.Int(4), row.OptionalText(5), {}};
      // Ledger rows are tied to a round by the request key "round:" plus the round id, so this
      // prefix must match what the payout booked. A round without such rows keeps an empty reward.
      for (const auto& booked : tx.Query("SELECT currency, delta FROM ledger WHERE player_id = $1 AND request = $2 "
                                         "ORDER BY currency",
                                         {playerId, "round:" + row.Text(0)})) {
        round.reward.emplace_back(booked.Text(0), booked.Int(1));
      }
      history.rounds.push_back(std::move(round));
    }
    // The integer division drops a started minute: 179999 ms is shown as 2 minutes.
    for (const auto& row :
         tx.Query("SELECT game, seen_ms / 60000, counted FROM play_minutes WHERE player_id = $1 ORDER BY game",
                  {playerId})) {
      history.minutes.push_back(PlayedMinutes{row.Text(0), row.Int(1), row.Int(2)});
    }
    return history;
  });
}

}  // namespace tavro::backendsvc
