/*
 * Builds and upgrades the database schema from an ordered list of versions, each a batch of SQL
 * statements written once for both engines. ApplyMigrations first makes sure the bookkeeping table
 * exists, then walks the list; where a version has no row yet, it writes the row and runs the
 * statements, passed through ForEngine, in the same transaction. The row and the schema change
 * therefore stand or fall together, and a start after a failure resumes at the version that
 * failed.
 */
#include "services/backend/storage/migrations.h"

#include <chrono>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

namespace tavro::backendsvc {

namespace {

// One schema step. Its statements run in the order listed, so a table has to come before its
// indexes and before the tables that reference it: play_rounds precedes play_round_players, whose
// round_id points at it.
struct Migration {
  int version;
  std::vector<std::string> statements;  // "{AUTO_ID}" is the engine's auto-increment key column
};

// The list must stay in ascending version order, because LatestSchemaVersion takes the last entry
// and ApplyMigrations stops at the first one past its target. A database that has recorded a
// version skips it from then on, so editing an existing entry changes only databases that have yet
// to reach it; a change for all of them needs a new entry at the end. Version 7 shows the pattern
// for filled tables: it adds NOT NULL columns with a default that existing rows can take, fills
// them by UPDATE, and only then builds the indexes over them.
const std::vector<Migration>& AllMigrations() {
  // Built on the first call and kept until the process ends, so the returned reference stays
  // valid. If several threads call at once, the language lets one initialise it while the others
  // wait.
  static const std::vector<Migration> migrations = {
      {1,
       {
           R"(CREATE TABLE players (
                 id TEXT PRIMARY KEY,
                 username TEXT NOT NULL,
                 username_key TEXT NOT NULL UNIQUE,
                 email TEXT NOT NULL,
                 email_key TEXT NOT NULL UNIQUE,
                 display_name TEXT NOT NULL,
                 display_name_key TEXT NOT NULL UNIQUE,
                 password_hash TEXT NOT NULL,
                 avatar_url TEXT NOT NULL DEFAULT '',
                 origination TEXT NOT NULL DEFAULT 'Organic',
                 created BIGINT NOT NULL,
                 last_login BIGINT,
                 banned_until BIGINT NOT NULL DEFAULT 0,
                 deleted INTEGER NOT NULL DEFAULT 0,
                 failed_logins INTEGER NOT NULL DEFAULT 0,
                 locked_until BIGINT NOT NULL DEFAULT 0,
                 referred_by TEXT))",
           R"(CREATE TABLE address_lockouts (
                 address TEXT PRIMARY KEY,
                 failures INTEGER NOT NULL,
                 window_start BIGINT NOT NULL,
                 locked_until BIGINT NOT NULL))",
           R"(CREATE TABLE device_tokens (
                 token_hash TEXT PRIMARY KEY,
                 player_id TEXT NOT NULL REFERENCES players(id),
                 chain_id TEXT NOT NULL,
                 state TEXT NOT NULL,
                 expires BIGINT NOT NULL,
                 created BIGINT NOT NULL))",
           "CREATE INDEX device_tokens_chain ON device_tokens(chain_id)",
           "CREATE INDEX device_tokens_player ON device_tokens(player_id)",
           R"(CREATE TABLE revoked_tickets (
                 ticket_hash TEXT PRIMARY KEY,
                 expires BIGINT NOT NULL))",
           R"(CREATE TABLE outbox (
                 id {AUTO_ID},
                 recipient TEXT NOT NULL,
                 subject TEXT NOT NULL,
                 body TEXT NOT NULL,
                 created BIGINT NOT NULL))",
           R"(CREATE TABLE password_resets (
                 code_hash TEXT PRIMARY KEY,
                 player_id TEXT NOT NULL REFERENCES players(id),
                 expires BIGINT NOT NULL))",
           R"(CREATE TABLE balances (
                 player_id TEXT NOT NULL REFERENCES players(id),
                 currency TEXT NOT NULL,
                 amount BIGINT NOT NULL CHECK (amount >= 0),
                 PRIMARY KEY (player_id, currency)))",
           R"(CREATE TABLE ledger (
                 id {AUTO_ID},
                 player_id TEXT NOT NULL REFERENCES players(id),
                 currency TEXT NOT NULL,
                 delta BIGINT NOT NULL,
                 balance_after BIGINT NOT NULL,
                 reason TEXT NOT NULL,
                 request TEXT NOT NULL,
                 created BIGINT NOT NULL))",
           "CREATE INDEX ledger_player ON ledger(player_id, id)",
           R"(CREATE TABLE inventory (
                 instance_id TEXT PRIMARY KEY,
                 player_id TEXT NOT NULL REFERENCES players(id),
                 item_id TEXT NOT NULL,
                 annotation TEXT NOT NULL DEFAULT '',
                 purchase_date BIGINT NOT NULL,
                 request TEXT NOT NULL))",
           "CREATE INDEX inventory_player ON inventory(player_id)",
           R"(CREATE TABLE purchases (
                 player_id TEXT NOT NULL REFERENCES players(id),
                 request_id TEXT NOT NULL,
                 request_hash TEXT NOT NULL,
                 response TEXT NOT NULL,
                 created BIGINT NOT NULL,
                 PRIMARY KEY (player_id, request_id)))",
           R"(CREATE TABLE readonly_data (
                 player_id TEXT NOT NULL REFERENCES players(id),
                 data_key TEXT NOT NULL,
                 value TEXT NOT NULL,
                 PRIMARY KEY (player_id, data_key)))",
           R"(CREATE TABLE statistics (
                 player_id TEXT NOT NULL REFERENCES players(id),
                 name TEXT NOT NULL,
                 value BIGINT NOT NULL,
                 PRIMARY KEY (player_id, name)))",
           "CREATE INDEX statistics_board ON statistics(name, value)",
           R"(CREATE TABLE friends (
                 player_id TEXT NOT NULL REFERENCES players(id),
                 friend_id TEXT NOT NULL REFERENCES players(id),
                 tag TEXT NOT NULL,
                 created BIGINT NOT NULL,
                 PRIMARY KEY (player_id, friend_id)))",
           R"(CREATE TABLE promo_redemptions (
                 code TEXT NOT NULL,
                 player_id TEXT NOT NULL REFERENCES players(id),
                 created BIGINT NOT NULL,
                 PRIMARY KEY (code, player_id)))",
           R"(CREATE TABLE promo_uses (
                 code TEXT PRIMARY KEY,
                 uses BIGINT NOT NULL))",
           R"(CREATE TABLE title_data (
                 data_key TEXT PRIMARY KEY,
                 value TEXT NOT NULL))",
           R"(CREATE TABLE server_content (
                 name TEXT PRIMARY KEY,
                 document TEXT NOT NULL,
                 updated BIGINT NOT NULL))",
       }},
      // Account locks so far, so that each one lasts longer than the last.
      {2, {"ALTER TABLE players ADD COLUMN lockouts INTEGER NOT NULL DEFAULT 0"}},
      // Display names given up by a rename, kept for their former owner while
      // tickets carrying them may still be in use.
      {3, {R"(CREATE TABLE released_names (
                 display_name_key TEXT PRIMARY KEY,
                 player_id TEXT NOT NULL REFERENCES players(id),
                 reserved_until BIGINT NOT NULL))"}},
      // What the room service saw: round ends with the players present (and
      // what each was paid for it), presence stretches, the minutes seen and
      // counted per game, and reports still waiting for their record.
      {4,
       {
           R"(CREATE TABLE play_rounds (
                 id TEXT PRIMARY KEY,
                 source TEXT NOT NULL,
                 room TEXT NOT NULL,
                 game TEXT NOT NULL,
                 round BIGINT NOT NULL,
                 ended_ms BIGINT NOT NULL,
                 received_ms BIGINT NOT NULL))",
           R"(CREATE TABLE play_round_players (
                 round_id TEXT NOT NULL REFERENCES play_rounds(id),
                 player_id TEXT NOT NULL,
                 paid_status TEXT,
                 paid_ms BIGINT,
                 PRIMARY KEY (round_id, player_id)))",
           "CREATE INDEX play_round_players_player ON play_round_players(player_id)",
           R"(CREATE TABLE play_presence (
                 id TEXT PRIMARY KEY,
                 source TEXT NOT NULL,
                 room TEXT NOT NULL,
                 game TEXT NOT NULL,
                 player_id TEXT NOT NULL,
                 start_ms BIGINT NOT NULL,
                 end_ms BIGINT NOT NULL,
                 received_ms BIGINT NOT NULL))",
           "CREATE INDEX play_presence_player ON play_presence(player_id, game)",
           R"(CREATE TABLE play_minutes (
                 player_id TEXT NOT NULL,
                 game TEXT NOT NULL,
                 seen_ms BIGINT NOT NULL,
                 counted BIGINT NOT NULL,
                 PRIMARY KEY (player_id, game)))",
           R"(CREATE TABLE held_reports (
                 id {AUTO_ID},
                 player_id TEXT NOT NULL,
                 kind TEXT NOT NULL,
                 game TEXT NOT NULL,
                 status TEXT NOT NULL,
                 arrived_ms BIGINT NOT NULL))",
           "CREATE INDEX held_reports_player ON held_reports(player_id, arrived_ms)",
           "CREATE INDEX held_reports_arrival ON held_reports(arrived_ms)",
       }},
      // Private messages waiting for a recipient who was signed out.
      {5,
       {
           R"(CREATE TABLE private_messages (
                 id {AUTO_ID},
                 recipient TEXT NOT NULL REFERENCES players(id),
                 sender TEXT NOT NULL REFERENCES players(id),
                 sender_name TEXT NOT NULL,
                 text TEXT NOT NULL,
                 sent_ms BIGINT NOT NULL))",
           "CREATE INDEX private_messages_recipient ON private_messages(recipient, id)",
           "CREATE INDEX private_messages_sent ON private_messages(sent_ms)",
       }},
      // Uploaded avatars, re-encoded as PNG and kept as base64 text (one per player).
      {6,
       {
           R"(CREATE TABLE avatars (
                 id TEXT PRIMARY KEY,
                 player_id TEXT NOT NULL REFERENCES players(id),
                 png TEXT NOT NULL,
                 created BIGINT NOT NULL))",
           "CREATE INDEX avatars_player ON avatars(player_id)",
       }},
      // The round's game and end time copied beside each player, so that
      // finding a round to pay reads only that player's unpaid rounds of the
      // game within the pay window, however many it played. Rows recorded
      // before take them from their round.
      {7,
       {
           "ALTER TABLE play_round_players ADD COLUMN game TEXT NOT NULL DEFAULT ''",
           "ALTER TABLE play_round_players ADD COLUMN ended_ms BIGINT NOT NULL DEFAULT 0",
           "UPDATE play_round_players SET "
           "game = (SELECT r.game FROM play_rounds r WHERE r.id = play_round_players.round_id), "
           "ended_ms = (SELECT r.ended_ms FROM play_rounds r WHERE r.id = play_round_players.round_id)",
           "DROP INDEX play_round_players_player",
           "CREATE INDEX play_round_players_player ON play_round_players(player_id, ended_ms)",
           "CREATE INDEX play_round_players_unpaid ON play_round_players(player_id, game, ended_ms) "
           "WHERE paid_status IS NULL",
       }},
      // Every paid rewarded advert, so that the caps per hour and per day and
      // the least gap between two reports are counted in the database.
      {8,
       {
           R"(CREATE TABLE advert_rewards (
                 id {AUTO_ID},
                 player_id TEXT NOT NULL REFERENCES players(id),
                 created_ms BIGINT NOT NULL))",
           "CREATE INDEX advert_rewards_player ON advert_rewards(player_id, created_ms)",
       }},
  };
  return migrations;
}

// Takes the statement by value and edits that copy, so the shared list keeps its placeholder. For
// PostgreSQL "id {AUTO_ID}, recipient" becomes "id BIGSERIAL PRIMARY KEY, recipient"; a statement
// without the placeholder comes back unchanged.
std::string ForEngine(std::string statement, SqlEngine engine) {
  const std::string token = "{AUTO_ID}";
  // Both forms include PRIMARY KEY, so a table using the placeholder must not declare another
  // primary key.
  const std::string column =
      engine == SqlEngine::PostgreSQL ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT";
  // Each search starts again from the beginning, and the loop ends because neither replacement
  // contains the placeholder itself.
  for (auto at = statement.find(token); at != std::string::npos; at = statement.find(token)) {
    statement.replace(at, token.size(), column);
  }
  return statement;
}

// Whole seconds since the Unix epoch with the fraction cut off, so 1700000000.9 gives 1700000000.
std::int64_t UnixNow() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// Relies on the list being non-empty and sorted. It is also the default target of ApplyMigrations,
// so appending an entry is enough to have it applied.
int LatestSchemaVersion() { return AllMigrations().back().version; }

// A target of 3 applies versions 1 to 3 where they are missing, and a target above the newest
// applies the whole list. The function only moves forward: a target below what the database
// already has removes nothing. An exception from one version ends the loop, with the versions
// before it already committed.
void ApplyMigrations(Database& db, int throughVersion) {
  // The bookkeeping table has to exist before the loop can query it. It stays outside the numbered
  // list because versions are recorded in this very table, and IF NOT EXISTS lets the statement
  // run on each start.
  WriteTx(db, [](SqlTransaction& tx) {
    tx.Execute("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied BIGINT NOT NULL)");
  });
  for (const Migration& migration : AllMigrations()) {
    if (migration.version > throughVersion) break;
    // The lambda changes nothing outside its transaction, so it can be run again after a rollback;
    // its return value says whether this run did the work.
    bool applied = WriteTx(db, [&](SqlTransaction& tx) {
      // Each version is looked up by its own number rather than compared with the highest one
      // recorded, so a database holding 1, 2 and 4 would still get 3, after 4 has run.
      auto rows = tx.Query("SELECT version FROM schema_migrations WHERE version = $1",
                           {static_cast<std::int64_t>(migration.version)});
      if (!rows.empty()) return false;
      // The row goes in before the schema statements because version is the primary key. When two
      // nodes both found no row, PostgreSQL makes the second insert wait for the first
      // transaction; once that commits, the insert fails as a duplicate before any of the
      // version's statements is tried. PostgresDatabase reports this as TransientConflict, and a
      // fresh run of the lambda then finds the row and returns false. With the row written last,
      // both nodes could reach the CREATE TABLE statements.
      tx.Execute("INSERT INTO schema_migrations (version, applied) VALUES ($1, $2)",
                 {static_cast<std::int64_t>(migration.version), UnixNow()});
      for (const std::string& statement : migration.statements) {
        tx.Execute(ForEngine(statement, tx.engine()));
      }
      return true;
    });
    // Logged after WriteTx has returned, so a version whose transaction threw is not announced;
    // one found already recorded passes silently.
    if (applied) spdlog::info("database schema migrated to version {}", migration.version);
  }
}

}  // namespace tavro::backendsvc
