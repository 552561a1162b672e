/*
 * Parses the command line, then runs either the admin action or, with no admin subcommand, the
 * server. Both are set up before parsing and called after it.
 */
#include <cstdio>
#include <exception>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "apps/tavro-backend/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"tavro-backend: accounts, economy and friends for Tavro"};
  app.set_help_all_flag("--help-all", "Show help for every command");
  auto serve = tavro::backendapp::AddServeOptions(app);
  CLI::App* admin = app.add_subcommand("admin", "Operator actions on the database");
  auto adminRun = tavro::backendapp::AddAdminCommands(*admin);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error);
  }
  // Diagnostics go to stderr; stdout carries only the "metrics on" and
  // "listening on" lines.
  spdlog::set_default_logger(spdlog::stderr_color_mt("tavro-backend"));
  // The pattern ends its timestamp in a literal Z, which is true only because the time type is set
  // to UTC here.
  spdlog::set_pattern("%Y-%m-%dT%H:%M:%S.%eZ %l %v", spdlog::pattern_time_type::utc);
  try {
    return admin->parsed() ? adminRun() : serve();
  } catch (const std::exception& error) {
    spdlog::critical("{}", error.what());
    return 1;
  }
}
