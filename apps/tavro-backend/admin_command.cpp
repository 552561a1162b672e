/*
 * Builds the operator subcommands of the backend and the function that carries out the one that
 * was parsed. Registration binds the flags to one shared options object, and nothing touches the
 * database until the returned function runs after parsing. That function opens and migrates the
 * database, asks the parsed flags which subcommand was given, calls the matching Admin function
 * and prints the outcome to stdout. A return of 2 marks a refused argument, and exceptions pass
 * through to the caller.
 */
#include <chrono>
#include <iostream>

#include <fmt/format.h>

#include "apps/tavro-backend/commands.h"
#include "services/backend/admin.h"
#include "services/backend/content_store.h"
#include "services/backend/storage/migrations.h"
#include "services/backend/storage/open_database.h"
#include "services/backend/time_format.h"

namespace tavro::backendapp {

using namespace tavro::backendsvc;

namespace {

// The six subcommands share this one struct, which works because a run takes exactly one of them.
// A field whose flag was not given keeps its default, and ban reads hours 0 as a ban for good.
struct AdminOptions {
  std::string db;
  std::string player;
  std::string currency;
  std::int64_t amount = 0;
  std::string reason;
  double hours = 0;
};

std::int64_t Now() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Migrations run before the handle is returned, so each admin action works on the current schema
// even if the server has not been started since an upgrade.
std::unique_ptr<Database> Open(const AdminOptions& options) {
  auto db = OpenDatabase(options.db);
  ApplyMigrations(*db);
  return db;
}

CLI::App* AddCommand(CLI::App& admin, const char* name, const char* help, AdminOptions& options) {
  CLI::App* command = admin.add_subcommand(name, help);
  // The environment variable can stand in for the flag, and it satisfies the required check too.
  command->add_option("--db", options.db, "sqlite:PATH or postgresql://…")->required()->envname("TAVRO_BACKEND_DB");
  command->add_option("--player", options.player, "player id")->required();
  return command;
}

// One line per round, newest first: end time, room, game, round number and
// what was paid; then the minutes seen and counted per game.
void PrintRounds(const PlayHistory& history) {
  for (const auto& round : history.rounds) {
    // A round without a paidStatus prints "not paid" and its reward is left out. With status "ok"
    // and a reward of 50 gold the column reads "ok gold+50", since {:+} writes the sign even for
    // positive amounts.
    std::string paid = "not paid";
    if (round.paidStatus) {
      paid = *round.paidStatus;
      for (const auto& [currency, amount] : round.reward) paid += fmt::format(" {}{:+}", currency, amount);
    }
    std::cout << fmt::format("{}\t{}\t{}\tround {}\t{}\n", IsoTime(round.endedMs / 1000), round.room, round.game,
                             round.round, paid);
  }
  for (const auto& minutes : history.minutes) {
    std::cout << fmt::format("minutes\t{}\tseen {}\tcounted {}\n", minutes.game, minutes.seenMinutes, minutes.counted);
  }
}

}  // namespace

std::function<int()> AddAdminCommands(CLI::App& admin) {
  auto options = std::make_shared<AdminOptions>();
  admin.require_subcommand(1);
  CLI::App* grant = AddCommand(admin, "grant", "Change a balance (a negative amount takes)", *options);
  grant->add_option("--currency", options->currency, "currency code")->required();
  grant->add_option("--amount", options->amount, "amount to add")->required();
  grant->add_option("--reason", options->reason, "why, for the ledger")->required();
  CLI::App* ban = AddCommand(admin, "ban", "Ban a player (for --hours, else for good)", *options);
  ban->add_option("--hours", options->hours, "length of the ban");
  CLI::App* unban = AddCommand(admin, "unban", "Lift a ban", *options);
  CLI::App* remove = AddCommand(admin, "delete", "Delete an account", *options);
  CLI::App* ledger = AddCommand(admin, "ledger", "Print a player's ledger", *options);
  CLI::App* rounds =
      AddCommand(admin, "rounds", "Print the recorded rounds of a player, what each paid, and minutes seen", *options);

  return [=]() -> int {
    // This comes before Open, so a grant of nothing ends without opening or migrating the
    // database.
    if (grant->parsed() && options->amount == 0) {
      std::cerr << "--amount 0 changes nothing: give a positive amount to add or a negative one to take\n";
      return 2;
    }
    auto db = Open(*options);
    if (grant->parsed()) {
      auto content = LoadStoredContent(*db);
      std::int64_t balance =
          AdminGrant(*db, *content, options->player, options->currency, options->amount, options->reason, Now());
      std::cout << options->currency << " balance of " << options->player << ": " << balance << "\n";
    } else if (ban->parsed()) {
      // Hours may be fractional and become whole seconds: 1.5 gives 5400, added to the current
      // Unix time. Without --hours the value is 0 and the fixed end date is taken.
      std::int64_t until = options->hours > 0 ? Now() + static_cast<std::int64_t>(options->hours * 3600)
                                              : 253402300799;  // 9999-12-31T23:59:59Z
      AdminBan(*db, options->player, until);
      std::cout << options->player << " banned until " << IsoTime(until) << "\n";
    } else if (unban->parsed()) {
      AdminUnban(*db, options->player);
      std::cout << options->player << " unbanned\n";
    } else if (remove->parsed()) {
      AdminDelete(*db, options->player);
      std::cout << options->player << " deleted\n";
    } else if (ledger->parsed()) {
      for (const auto& entry : AdminLedger(*db, options->player)) {
        std::cout << fmt::format("{}\t{}\t{}\t{:+}\t{}\t{}\t{}\n", entry.id, IsoTime(entry.created), entry.currency,
                                 entry.delta, entry.balanceAfter, entry.reason, entry.request);
      }
    } else if (rounds->parsed()) {
      PrintRounds(AdminRounds(*db, options->player));
    }
    return 0;
  };
}

}  // namespace tavro::backendapp
