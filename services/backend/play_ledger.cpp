/*
 * Matches what a player's client reports against recorded rounds and presence, and pays only what
 * those records cover. A report is tried at once through PayRound or CountMinute; if nothing
 * matches it is written to held_reports, where SettleHeldReports tries it again once new records
 * are stored, until DropExpired removes it. Each recorded round pays a player once, and each whole
 * recorded minute counts once. Everything runs in the caller's transaction, so payment, marks and
 * held rows stand or fall together.
 */
#include "services/backend/play_ledger.h"

#include <set>
#include <stdexcept>
#include <utility>

#include "services/backend/economy.h"
#include "services/backend/player_data.h"

namespace tavro::backendsvc {

namespace {

constexpr const char* kFinish = "finish";
constexpr const char* kMinute = "minute";
constexpr std::int64_t kMillisPerMinute = 60'000;

// Pays one unpaid round end of `game` that ended at or after `notBeforeMs`.
bool PayRound(SqlTransaction& tx, const PlayRules& rules, const std::string& playerId, const std::string& game,
              const std::string& status, std::int64_t notBeforeMs) {
  // A status without a configured reward claims no round, so the round stays open for a report
  // whose status does have one.
  auto reward = rules.content.matchRewards.find(status);
  if (reward == rules.content.matchRewards.end()) return false;
  // The status is not compared with the round, as the row carries none until it is paid. Taking
  // the oldest first leaves newer rounds, which stay within the pay window longer, for later
  // reports.
  auto rounds = tx.Query(
      "SELECT round_id FROM play_round_players "
      "WHERE player_id = $1 AND game = $2 AND paid_status IS NULL AND ended_ms >= $3 "
      "ORDER BY ended_ms, round_id LIMIT 1",
      {playerId, game, notBeforeMs});
  if (rounds.empty()) return false;
  const std::string roundId = rounds.front().Text(0);
  // The row is marked before any balance changes, and the repeated IS NULL test makes the mark the
  // deciding step: if the row was paid since the query, the count is 0 and nothing is paid twice.
  if (tx.Execute("UPDATE play_round_players SET paid_status = $3, paid_ms = $4 "
                 "WHERE round_id = $1 AND player_id = $2 AND paid_status IS NULL",
                 {roundId, playerId, status, rules.nowMillis}) != 1) {
    return false;
  }
  ChangeBalances(tx, playerId, reward->second, "match " + game + " " + status, "round:" + roundId,
                 rules.nowMillis / 1000);
  AddStatistic(tx, playerId, "Games", 1);
  if (status == "Won") AddStatistic(tx, playerId, "Wins", 1);
  return true;
}

bool CountMinute(SqlTransaction& tx, const std::string& playerId, const std::string& game) {
  auto rows =
      tx.Query("SELECT seen_ms, counted FROM play_minutes WHERE player_id = $1 AND game = $2", {playerId, game});
  // Compares whole minutes seen with minutes already counted. With seen_ms at 150,000 the division
  // gives 2, so a count of 1 lets this report through and a count of 2 does not. The leftover
  // 30,000 ms stay in seen_ms for later stays to build on.
  if (rows.empty() || rows.front().Int(0) / kMillisPerMinute <= rows.front().Int(1)) return false;
  tx.Execute("UPDATE play_minutes SET counted = counted + 1 WHERE player_id = $1 AND game = $2", {playerId, game});
  const std::string key = game + "Time";
  std::int64_t minutes = 0;
  // A player without a stored total starts from 0. Text that cannot be parsed throws, so a damaged
  // total is not silently replaced by 1.
  if (auto value = ReadOnlyValue(tx, playerId, key)) {
    try {
      minutes = std::stoll(*value);
    } catch (const std::exception&) {
      throw std::runtime_error("read-only data " + key + " of " + playerId + " is not a number");
    }
  }
  SetReadOnlyValue(tx, playerId, key, std::to_string(minutes + 1));
  return true;
}

void Hold(SqlTransaction& tx, const PlayRules& rules, const std::string& playerId, const char* kind,
          const std::string& game, const std::string& status) {
  tx.Execute("INSERT INTO held_reports (player_id, kind, game, status, arrived_ms) VALUES ($1, $2, $3, $4, $5)",
             {playerId, std::string(kind), game, status, rules.nowMillis});
}

// Drops the held reports older than the hold time, of one player or of all.
void DropExpired(SqlTransaction& tx, const PlayRules& rules, PlayTally& tally, const std::string* playerId) {
  // The comparison below is strict, so a report exactly as old as the hold time is still kept.
  const std::int64_t oldest = rules.nowMillis - rules.settings.reportHoldSeconds * 1000;
  // Each kind has its own DELETE because the number of rows removed is tallied under that kind.
  for (auto [kind, name] : {std::pair{PlayReportKind::Finish, kFinish}, std::pair{PlayReportKind::Minute, kMinute}}) {
    const std::int64_t dropped =
        playerId
            ? tx.Execute("DELETE FROM held_reports WHERE kind = $1 AND arrived_ms < $2 AND player_id = $3",
                         {std::string(name), oldest, *playerId})
            : tx.Execute("DELETE FROM held_reports WHERE kind = $1 AND arrived_ms < $2", {std::string(name), oldest});
    tally.Add(kind, PlayReportOutcome::Unmatched, static_cast<std::uint64_t>(dropped));
  }
}

}  // namespace

void DropExpiredReports(SqlTransaction& tx, const PlayRules& rules, PlayTally& tally) {
  DropExpired(tx, rules, tally, nullptr);
}

void ReportFinish(SqlTransaction& tx, const PlayRules& rules, const std::string& playerId, const std::string& game,
                  const std::string& status, PlayTally& tally) {
  DropExpired(tx, rules, tally, &playerId);
  if (PayRound(tx, rules, playerId, game, status, rules.nowMillis - rules.settings.roundPaySeconds * 1000)) {
    tally.Add(PlayReportKind::Finish, PlayReportOutcome::Paid);
    return;
  }
  Hold(tx, rules, playerId, kFinish, game, status);
  tally.Add(PlayReportKind::Finish, PlayReportOutcome::Held);
}

void ReportMinute(SqlTransaction& tx, const PlayRules& rules, const std::string& playerId, const std::string& game,
                  PlayTally& tally) {
  DropExpired(tx, rules, tally, &playerId);
  // One report counts at most one minute, even when several recorded minutes are still uncounted.
  if (CountMinute(tx, playerId, game)) {
    tally.Add(PlayReportKind::Minute, PlayReportOutcome::Paid);
    return;
  }
  Hold(tx, rules, playerId, kMinute, game, "");
  tally.Add(PlayReportKind::Minute, PlayReportOutcome::Held);
}

// Makes one pass over the held reports, each success using up one round or one minute. With five
// held minute reports and three uncounted minutes, three are settled, the fourth finds nothing and
// the fifth is skipped. Expired reports are not filtered here, so the caller drops them
// beforehand.
void SettleHeldReports(SqlTransaction& tx, const PlayRules& rules, const std::string& playerId, PlayTally& tally) {
  auto held = tx.Query(
      "SELECT id, kind, game, status, arrived_ms FROM held_reports WHERE player_id = $1 ORDER BY arrived_ms, id",
      {playerId});
  // A later report can claim no more than an earlier one of its kind and game
  // (its pay window starts later), so once one finds nothing the rest of that
  // kind and game are not tried.
  std::set<std::pair<std::string, std::string>> exhausted;
  for (const auto& report : held) {
    const std::string& kind = report.Text(1);
    const std::string& game = report.Text(2);
    const bool finish = kind == kFinish;
    if (exhausted.contains({kind, game})) continue;
    // This report is passed over without marking its game exhausted, since a later report with a
    // rewarded status may still find a round.
    if (finish && !rules.content.matchRewards.contains(report.Text(3))) continue;
    // A held report claims a round that ended within the pay window before it arrived, or any time after.
    const bool paid = finish ? PayRound(tx, rules, playerId, game, report.Text(3),
                                        report.Int(4) - rules.settings.roundPaySeconds * 1000)
                             : CountMinute(tx, playerId, game);
    if (!paid) {
      exhausted.emplace(kind, game);
      continue;
    }
    // Removing the report in the same transaction as its payment keeps it from claiming another
    // round or minute at the next settling.
    tx.Execute("DELETE FROM held_reports WHERE id = $1", {report.Int(0)});
    tally.Add(finish ? PlayReportKind::Finish : PlayReportKind::Minute, PlayReportOutcome::Settled);
  }
}

}  // namespace tavro::backendsvc
