/*
 * Stores, hands out and expires the rows of private_messages. PostMessage validates the body and
 * the sender's rate before it opens a transaction, then checks the session, recipient, friendship
 * and free room before inserting. DrainMessages deletes the caller's rows and answers with those
 * still alive. Each of the two reads the clock once, so its session check and its expiry cutoff
 * refer to the same instant.
 */
#include "services/backend/messages.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "services/backend/accounts.h"
#include "services/backend/errors.h"
#include "services/backend/json_args.h"
#include "services/backend/time_format.h"

namespace tavro::backendsvc {

using nlohmann::json;

namespace {

// Four bytes is the longest UTF-8 form of one character.
constexpr std::size_t kMaxMessageBytes = kMaxMessageCharacters * 4;

// Counts the entries of both directions, so a one-sided friendship gives 1 and is not enough.
bool AreFriends(SqlTransaction& tx, const std::string& a, const std::string& b) {
  auto rows = tx.Query(
      "SELECT COUNT(*) FROM friends WHERE tag = 'friend' AND "
      "((player_id = $1 AND friend_id = $2) OR (player_id = $2 AND friend_id = $1))",
      {a, b});
  return rows.front().Int(0) == 2;
}

// Messages sent at or before this instant have expired.
std::int64_t ExpiryCutoffMillis(std::int64_t nowMillis) { return nowMillis - kMessageLifetimeSeconds * 1000; }

}  // namespace

json PostMessage(ServiceContext& ctx, const Session& session, const json& body) {
  const std::string to = RequireString(body, "to", 64);
  // A coarse bound in bytes, 4000 for 1000 characters; the exact character limit is checked below
  // and has an error code of its own.
  const std::string text = RequireString(body, "text", kMaxMessageBytes);
  if (text.empty()) throw ApiError(ErrorCode::InvalidParams, "member \"text\" is empty");
  if (CodePointCount(text) > kMaxMessageCharacters) {
    throw ApiError(ErrorCode::MessageTooLong,
                   "a message holds at most " + std::to_string(kMaxMessageCharacters) + " characters");
  }
  if (to == session.playerId) throw ApiError(ErrorCode::InvalidParams, "a message cannot be sent to oneself");
  const std::int64_t nowMillis = ctx.clock.NowMillis();
  // Asked once, outside the transaction, so running the transaction body again does not ask the
  // limiter a second time.
  if (!ctx.messageSenders.Allow(session.playerId, nowMillis)) {
    throw ApiError(ErrorCode::TooManyRequests, "too many messages sent, wait a little");
  }
  WriteTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, nowMillis / 1000);
    // Checked before the friendship, so that an unknown recipient is reported as AccountNotFound
    // and not as NotFriends.
    if (!PublicAccount(tx, to)) throw ApiError(ErrorCode::AccountNotFound, "no player \"" + to + "\"");
    if (!AreFriends(tx, session.playerId, to)) {
      throw ApiError(ErrorCode::NotFriends, "messages go only to players who are your friends");
    }
    // Expired rows must go before the count below, or they would take up room in the mailbox.
    tx.Execute("DELETE FROM private_messages WHERE recipient = $1 AND sent_ms <= $2",
               {to, ExpiryCutoffMillis(nowMillis)});
    const auto held = tx.Query("SELECT COUNT(*) FROM private_messages WHERE recipient = $1", {to});
    // The new message is not in the count yet: with 199 held it still fits, with 200 it is
    // refused.
    if (held.front().Int(0) >= kMailboxCapacity) {
      throw ApiError(ErrorCode::MailboxFull, "the player's mailbox is full");
    }
    // The sender is the session's player under the name the account has now.
    const auto sender = tx.Query("SELECT display_name FROM players WHERE id = $1", {session.playerId});
    tx.Execute(
        "INSERT INTO private_messages (recipient, sender, sender_name, text, sent_ms) VALUES ($1, $2, $3, $4, $5)",
        {to, session.playerId, sender.front().Text(0), text, nowMillis});
  });
  return json::object();
}

json DrainMessages(ServiceContext& ctx, const Session& session) {
  const std::int64_t nowMillis = ctx.clock.NowMillis();
  return WriteTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, nowMillis / 1000);
    // Deleting and answering in one statement: a concurrent drain finds the
    // rows gone (or waits for their lock and then finds them gone). Expired
    // messages go with the rest and are never answered.
    const std::int64_t cutoffMillis = ExpiryCutoffMillis(nowMillis);
    SqlRows rows =
        tx.Query("DELETE FROM private_messages WHERE recipient = $1 RETURNING id, sender, sender_name, text, sent_ms",
                 {session.playerId});
    // RETURNING promises no row order, so the rows are sorted by id to answer the oldest first.
    std::sort(rows.begin(), rows.end(), [](const SqlRow& a, const SqlRow& b) { return a.Int(0) < b.Int(0); });
    json messages = json::array();
    for (const SqlRow& row : rows) {
      // Uses the same boundary as the purge: a message sent exactly at the cutoff has expired.
      if (row.Int(4) <= cutoffMillis) continue;
      // The id goes out as text, which keeps a 64-bit value exact for clients that read JSON
      // numbers as doubles. sentAt is in whole seconds; the division drops the milliseconds.
      messages.push_back(json{{"id", std::to_string(row.Int(0))},
                              {"from", row.Text(1)},
                              {"fromName", row.Text(2)},
                              {"text", row.Text(3)},
                              {"sentAt", IsoTime(row.Int(4) / 1000)}});
    }
    return json{{"messages", std::move(messages)}};
  });
}

void PurgeExpiredMessages(ServiceContext& ctx) {
  RunTx(ctx.db, TxMode::SingleStatement, [&](SqlTransaction& tx) {
    // Covers all recipients, whereas PostMessage clears expired rows only for the mailbox it
    // writes to.
    tx.Execute("DELETE FROM private_messages WHERE sent_ms <= $1", {ExpiryCutoffMillis(ctx.clock.NowMillis())});
  });
}

}  // namespace tavro::backendsvc
