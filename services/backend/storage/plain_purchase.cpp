/*
 * Carries out the purchase of one item as a debit whose WHERE clause holds all the conditions,
 * with the other writes depending on it. Both public functions answer through Purchased when the
 * debit changed a row and otherwise through Refusal, which reports the account and any earlier
 * purchase. If a refusal shows a valid account and no earlier purchase, what remains is the
 * balance: too low, or no row for that currency.
 */
#include "services/backend/storage/plain_purchase.h"

namespace tavro::backendsvc {

namespace {

// Without a requestId the parameter is NULL, and since request_id = NULL is never true in SQL, the
// lookup for an earlier purchase finds nothing.
SqlParam RequestIdParam(const PlainPurchase& purchase) {
  return purchase.requestId ? SqlParam(*purchase.requestId) : SqlParam(nullptr);
}

PlainPurchaseResult Purchased() {
  PlainPurchaseResult result;
  result.purchased = true;
  return result;
}

// A refusal from the columns both forms read: banned_until, deleted and the
// ticket's revocations (NULL without an account), then the earlier
// purchase's request_hash and response (NULL without one).
PlainPurchaseResult Refusal(const SqlRow& row) {
  PlainPurchaseResult result;
  // players.banned_until is NOT NULL, so a NULL here means that no player row was found.
  if (!row.IsNull(0)) result.account = AccountStanding{row.Int(0), row.Int(1) != 0, row.Int(2)};
  if (!row.IsNull(3)) result.earlier = StoredPurchase{row.Text(3), row.Text(4)};
  return result;
}

}  // namespace

PlainPurchaseResult PurchasePlainItemInOneStatement(SqlTransaction& tx, const PlainPurchase& purchase) {
  // Each insert selects FROM debit, so a debit that matches no row leaves them nothing to insert.
  // RETURNING gives the amount after the update: with a balance of 100 and a price of 30, the
  // ledger row gets delta -30 and balance_after 70. All parts read the same snapshot, so two
  // simultaneous purchases with one requestId may both miss the earlier one; the primary key of
  // purchases then fails the second statement as a whole, its debit included.
  static constexpr const char* kSql =
      "WITH session AS ("
      "  SELECT banned_until, deleted, (SELECT COUNT(*) FROM revoked_tickets WHERE ticket_hash = $2) AS revocations "
      "  FROM players WHERE id = $1), "
      "earlier AS (SELECT request_hash, response FROM purchases WHERE player_id = $1 AND request_id = $3), "
      "debit AS ("
      "  UPDATE balances SET amount = amount - $5 WHERE player_id = $1 AND currency = $4 AND amount >= $5 "
      "  AND EXISTS (SELECT 1 FROM session WHERE deleted = 0 AND revocations = 0 AND banned_until <= $6) "
      "  AND NOT EXISTS (SELECT 1 FROM earlier) RETURNING amount), "
      "ledger_row AS ("
      "  INSERT INTO ledger (player_id, currency, delta, balance_after, reason, request, created) "
      "  SELECT $1, $4, CAST($9 AS BIGINT), amount, $7, $8, CAST($6 AS BIGINT) FROM debit), "
      "grant_row AS ("
      "  INSERT INTO inventory (instance_id, player_id, item_id, annotation, purchase_date, request) "
      "  SELECT $10, $1, $11, '', CAST($6 AS BIGINT), $8 FROM debit), "
      "receipt AS ("
      "  INSERT INTO purchases (player_id, request_id, request_hash, response, created) "
      "  SELECT $1, $3, $12, $13, CAST($6 AS BIGINT) FROM debit WHERE $3 IS NOT NULL) "
      "SELECT (SELECT banned_until FROM session), (SELECT deleted FROM session), (SELECT revocations FROM session), "
      "(SELECT request_hash FROM earlier), (SELECT response FROM earlier), (SELECT COUNT(*) FROM debit)";
  SqlRows rows = tx.Query(kSql, {purchase.playerId, purchase.ticketHash, RequestIdParam(purchase), purchase.currency,
                                 purchase.price, purchase.now, purchase.reason, purchase.request, -purchase.price,
                                 purchase.instanceId, purchase.itemId, purchase.requestHash, purchase.response});
  // The final SELECT has no FROM clause, only scalar subqueries, so it yields one row whatever the
  // debit did.
  const SqlRow& row = rows.front();
  if (row.Int(5) != 0) return Purchased();
  return Refusal(row);
}

PlainPurchaseResult PurchasePlainItemAfterGuardedDebit(SqlTransaction& tx, const PlainPurchase& purchase) {
  SqlRows debit = tx.Query(
      "UPDATE balances SET amount = amount - $5 WHERE player_id = $1 AND currency = $4 AND amount >= $5 "
      "AND EXISTS (SELECT 1 FROM players WHERE id = $1 AND deleted = 0 AND banned_until <= $6) "
      "AND NOT EXISTS (SELECT 1 FROM revoked_tickets WHERE ticket_hash = $2) "
      "AND NOT EXISTS (SELECT 1 FROM purchases WHERE player_id = $1 AND request_id = $3) RETURNING amount",
      {purchase.playerId, purchase.ticketHash, RequestIdParam(purchase), purchase.currency, purchase.price,
       purchase.now});
  // The reasons are selected in the column order Refusal expects, the same as the first five
  // columns of the single statement.
  if (debit.empty()) {
    return Refusal(
        tx.Query(
              "SELECT (SELECT banned_until FROM players WHERE id = $1), (SELECT deleted FROM players WHERE id = $1), "
              "(SELECT COUNT(*) FROM revoked_tickets WHERE ticket_hash = $2), "
              "(SELECT request_hash FROM purchases WHERE player_id = $1 AND request_id = $3), "
              "(SELECT response FROM purchases WHERE player_id = $1 AND request_id = $3)",
              {purchase.playerId, purchase.ticketHash, RequestIdParam(purchase)})
            .front());
  }
  // balance_after comes from the debit's RETURNING, so it is the balance with the price already
  // taken.
  tx.Execute(
      "INSERT INTO ledger (player_id, currency, delta, balance_after, reason, request, created) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7)",
      {purchase.playerId, purchase.currency, -purchase.price, debit.front().Int(0), purchase.reason, purchase.request,
       purchase.now});
  tx.Execute(
      "INSERT INTO inventory (instance_id, player_id, item_id, annotation, purchase_date, request) "
      "VALUES ($1, $2, $3, '', $4, $5)",
      {purchase.instanceId, purchase.playerId, purchase.itemId, purchase.now, purchase.request});
  // Without a requestId there is no key to store the answer under, and purchases.request_id is NOT
  // NULL.
  if (purchase.requestId) {
    tx.Execute(
        "INSERT INTO purchases (player_id, request_id, request_hash, response, created) "
        "VALUES ($1, $2, $3, $4, $5)",
        {purchase.playerId, *purchase.requestId, purchase.requestHash, purchase.response, purchase.now});
  }
  return Purchased();
}

}  // namespace tavro::backendsvc
