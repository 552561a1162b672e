/*
 * Takes batches of round ends and presence stays, stores each record once by its id, and lets the
 * players concerned collect on reports that were waiting. ParseRecord turns JSON into typed
 * records before any database work, so a malformed one is rejected alone while the rest go on. One
 * write transaction then drops expired reports, locks the named players, stores the records and
 * settles held reports, in that order. The tallies reach the shared metrics only after that
 * transaction returns.
 */
#include "services/backend/play_records.h"

#include <algorithm>
#include <set>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/backend/errors.h"
#include "services/backend/json_args.h"
#include "services/backend/play_ledger.h"
#include "services/backend/player_data.h"

namespace tavro::backendsvc {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxPlayersPerRound = 256;
constexpr std::size_t kMaxIdLength = 64;

// Field order matters here and in Presence, because ParseRecord fills both by position.
struct RoundEnd {
  std::string room;
  std::string game;
  std::int64_t round = 0;
  std::vector<std::string> players;
  std::int64_t atMs = 0;
};

struct Presence {
  std::string room;
  std::string game;
  std::string player;
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
};

// The variant's type takes the place of the JSON "kind" once parsing is done, and StoreRecord and
// NamedPlayers branch on it.
struct PlayRecord {
  std::string id;
  std::variant<RoundEnd, Presence> data;
};

// The ApiError thrown here is caught per record in IngestPlayRecords, where its text becomes the
// reason given for the rejection.
[[noreturn]] void Refuse(const std::string& reason) { throw ApiError(ErrorCode::InvalidParams, reason); }

// The id decides whether a record is a duplicate, so uppercase hex is refused rather than
// converted, leaving one spelling for each id.
std::string RequireRecordId(const json& record) {
  std::string id = RequireString(record, "id", 32);
  if (id.size() != 32 ||
      !std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
    Refuse("member \"id\" must be 32 lowercase hex characters");
  }
  return id;
}

std::string RequirePlayerId(const json& value, const std::string& member) {
  if (!value.is_string() || value.get_ref<const std::string&>().empty() ||
      value.get_ref<const std::string&>().size() > kMaxIdLength) {
    Refuse("member \"" + member + "\" must be a player id");
  }
  return value.get<std::string>();
}

std::int64_t RequireMillis(const json& record, const char* name) {
  const std::int64_t value = RequireInteger(record, name);
  if (value <= 0) Refuse(std::string("member \"") + name + "\" must be a positive unix time in milliseconds");
  return value;
}

PlayRecord ParseRecord(const json& record) {
  if (!record.is_object()) Refuse("a record must be a JSON object");
  // RoundEnd{} only fills the variant until the kind is known; both accepted kinds replace it and
  // any other kind throws.
  PlayRecord parsed{RequireRecordId(record), RoundEnd{}};
  const std::string kind = RequireString(record, "kind", 16);
  std::string room = RequireString(record, "room");
  std::string game = RequireString(record, "game", 64);
  if (game.empty()) Refuse("member \"game\" must not be empty");
  if (kind == "round_end") {
    // Braced initialisers are evaluated left to right, so when both members are bad, "round" is
    // reported before "at_ms".
    RoundEnd end{std::move(room), std::move(game), RequireInteger(record, "round"), {}, RequireMillis(record, "at_ms")};
    if (end.round < 0) Refuse("member \"round\" must not be negative");
    const json& players = RequireArray(record, "players", kMaxPlayersPerRound);
    for (std::size_t i = 0; i < players.size(); ++i) {
      end.players.push_back(RequirePlayerId(players[i], "players[" + std::to_string(i) + "]"));
    }
    parsed.data = std::move(end);
  } else if (kind == "presence") {
    // A missing "player" becomes a JSON null, which RequirePlayerId refuses in the same way as a
    // value of the wrong type.
    Presence stay{std::move(room), std::move(game), RequirePlayerId(record.value("player", json()), "player"),
                  RequireMillis(record, "start_ms"), RequireMillis(record, "end_ms")};
    // Equal times are accepted; such a stay is stored and adds 0 ms.
    if (stay.endMs < stay.startMs) Refuse("member \"end_ms\" must not be before \"start_ms\"");
    parsed.data = std::move(stay);
  } else {
    Refuse("member \"kind\" must be \"round_end\" or \"presence\"");
  }
  return parsed;
}

// Stores one record unless its id is already stored; the players it names go into `affected`.
bool StoreRecord(SqlTransaction& tx, const std::string& source, const PlayRecord& record, std::int64_t nowMs,
                 std::set<std::string>& affected) {
  // The insert into play_rounds or play_presence acts as the gate: when it changes no row the id
  // is already known, and returning there keeps a repeated delivery from adding players or
  // presence time again.
  if (const auto* end = std::get_if<RoundEnd>(&record.data)) {
    if (tx.Execute("INSERT INTO play_rounds (id, source, room, game, round, ended_ms, received_ms) "
                   "VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (id) DO NOTHING",
                   {record.id, source, end->room, end->game, end->round, end->atMs, nowMs}) == 0) {
      return false;
    }
    // A player listed twice in one round hits the conflict clause and keeps a single row, so the
    // round cannot pay them twice.
    for (const auto& player : end->players) {
      tx.Execute(
          "INSERT INTO play_round_players (round_id, player_id, game, ended_ms) VALUES ($1, $2, $3, $4) "
          "ON CONFLICT DO NOTHING",
          {record.id, player, end->game, end->atMs});
      affected.insert(player);
    }
    return true;
  }
  const auto& stay = std::get<Presence>(record.data);
  if (tx.Execute("INSERT INTO play_presence (id, source, room, game, player_id, start_ms, end_ms, received_ms) "
                 "VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (id) DO NOTHING",
                 {record.id, source, stay.room, stay.game, stay.player, stay.startMs, stay.endMs, nowMs}) == 0) {
    return false;
  }
  // The row is created at zero first, so the first stay and later ones go through the same
  // addition. Stays of 90,000 and 45,000 ms add up to 135,000 ms, which is two whole minutes,
  // although the second stay alone has none.
  tx.Execute(
      "INSERT INTO play_minutes (player_id, game, seen_ms, counted) VALUES ($1, $2, 0, 0) "
      "ON CONFLICT (player_id, game) DO NOTHING",
      {stay.player, stay.game});
  tx.Execute("UPDATE play_minutes SET seen_ms = seen_ms + $3 WHERE player_id = $1 AND game = $2",
             {stay.player, stay.game, stay.endMs - stay.startMs});
  affected.insert(stay.player);
  return true;
}

// The ordered set both removes repeats and supplies the fixed order in which the players are
// locked.
std::set<std::string> NamedPlayers(const std::vector<PlayRecord>& records) {
  std::set<std::string> players;
  for (const auto& record : records) {
    if (const auto* end = std::get_if<RoundEnd>(&record.data)) {
      players.insert(end->players.begin(), end->players.end());
    } else {
      players.insert(std::get<Presence>(record.data).player);
    }
  }
  return players;
}

}  // namespace

// A bad "source" or "records" member fails the whole call, as both are read outside the per-record
// try block.
json IngestPlayRecords(ServiceContext& ctx, const json& body) {
  const std::string source = RequireString(body, "source", kMaxIdLength);
  const json& records = RequireArray(body, "records", kMaxPlayRecordsPerBatch);
  std::vector<PlayRecord> valid;
  json rejected = json::array();
  for (const auto& record : records) {
    try {
      valid.push_back(ParseRecord(record));
    } catch (const ApiError& error) {
      // The id is echoed only when it is a string, so the sender can find the record; otherwise it
      // is null. The contains test must come first, because operator[] on a const object needs the
      // key to exist.
      const bool named = record.is_object() && record.contains("id") && record["id"].is_string();
      rejected.push_back(json{{"id", named ? record["id"] : json()}, {"reason", error.what()}});
    }
  }
  // rules keeps a reference to *content, so this local has to live until the transaction is over.
  auto content = ctx.content.Get();
  const PlayRules rules{*content, ctx.settings, ctx.clock.NowMillis()};
  // Players are locked in one order, so that two deliveries never wait on each other in a circle.
  const std::set<std::string> named = NamedPlayers(valid);
  PlayTally tally;
  std::int64_t accepted = 0;
  WriteTx(ctx.db, [&](SqlTransaction& tx) {
    // Both results are reset inside the body, so if it is run again the counts of an abandoned run
    // do not add up with the new ones.
    tally = {};
    accepted = 0;
    DropExpiredReports(tx, rules, tally);
    for (const auto& player : named) LockPlayer(tx, player);
    std::set<std::string> affected;
    for (const auto& record : valid) {
      if (StoreRecord(tx, source, record, rules.nowMillis, affected)) ++accepted;
    }
    // Settling waits until the whole batch is stored, so each player's held reports are matched
    // against all the new records at once. Players named only in duplicates are locked but not
    // settled.
    for (const auto& player : affected) SettleHeldReports(tx, rules, player, tally);
  });
  // An id that appears twice within one batch also counts here. Of five records with one rejected
  // and three stored, one is a duplicate.
  const auto duplicates = static_cast<std::int64_t>(valid.size()) - accepted;
  tally.Add(PlayRecordOutcome::Accepted, static_cast<std::uint64_t>(accepted));
  tally.Add(PlayRecordOutcome::Duplicate, static_cast<std::uint64_t>(duplicates));
  tally.Add(PlayRecordOutcome::Rejected, rejected.size());
  ctx.play.Add(tally);
  return json{{"accepted", accepted}, {"duplicates", duplicates}, {"rejected", rejected}};
}

void DropExpiredPlayReports(ServiceContext& ctx) {
  auto content = ctx.content.Get();
  const PlayRules rules{*content, ctx.settings, ctx.clock.NowMillis()};
  PlayTally tally;
  WriteTx(ctx.db, [&](SqlTransaction& tx) {
    tally = {};
    DropExpiredReports(tx, rules, tally);
  });
  ctx.play.Add(tally);
}

}  // namespace tavro::backendsvc
