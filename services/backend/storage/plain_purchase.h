#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "services/backend/storage/sql.h"

namespace tavro::backendsvc {

// A purchase of one item that is not a bundle, already checked against the
// store: everything it writes is decided before it reaches the database.
struct PlainPurchase {
  std::string playerId;
  std::string ticketHash;                // the session ticket's, to see whether it was revoked
  std::optional<std::string> requestId;  // makes a retry return the first answer
  std::string requestHash;               // what the requestId was first used for
  std::string itemId;
  std::string instanceId;  // of the granted item
  std::string currency;
  std::int64_t price = 0;  // taken from the balance; 1..kMaxBalance
  std::string reason;      // the ledger row's
  std::string request;     // the ledger row's and the instance's
  std::string response;    // the answer, stored for the requestId
  std::int64_t now = 0;
};

// The account as a purchase found it.
struct AccountStanding {
  std::int64_t bannedUntil = 0;
  bool deleted = false;
  std::int64_t revocations = 0;  // of the presented ticket
};

// An earlier purchase with the same requestId.
struct StoredPurchase {
  std::string requestHash;
  std::string response;
};

struct PlainPurchaseResult {
  // The price was taken, with its ledger row, the item granted and the
  // answer stored: the session was valid, the requestId new and the balance
  // sufficient. Nothing was written otherwise.
  bool purchased = false;
  // When nothing was written, why: the account (none when there is no such
  // account) and the earlier purchase with the requestId, if any.
  std::optional<AccountStanding> account;
  std::optional<StoredPurchase> earlier;
};

// The two forms of Database::PurchasePlainItem, one per SQL dialect.
//
// PostgreSQL: one statement whose data-modifying WITH clauses hang every write
// off the guarded debit, so it is its own transaction and takes one round trip
// (run it in TxMode::SingleStatement).
PlainPurchaseResult PurchasePlainItemInOneStatement(SqlTransaction& tx, const PlainPurchase& purchase);
// SQLite, whose WITH clauses only read: the general path's steps inside a
// write transaction (TxMode::ReadWrite), with the session and requestId checks
// folded into the debit's guard so that a purchase that goes through reads
// nothing first; the reasons for a refusal are read only when there is one.
// There is no single-statement form here because it would not pay: SQLite's
// statements are calls inside this process, not round trips, and a purchase
// spends its time waiting for the group commit's fsync, not in its statements.
PlainPurchaseResult PurchasePlainItemAfterGuardedDebit(SqlTransaction& tx, const PlainPurchase& purchase);

}  // namespace tavro::backendsvc
