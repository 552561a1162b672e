/*
 * Registers the content families and the four commands, then parses the arguments and turns the
 * outcome into the process's exit code.
 */
#include <CLI/CLI.hpp>

#include "apps/tavro/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"Tavro: a multiplayer party game client with its embedded services"};
  app.require_subcommand(1);
  tavro::app::RegisterContentFamilies();
  tavro::app::AddContentCommand(app);
  tavro::app::AddDemoCommand(app);
  tavro::app::AddSimCommand(app);
  tavro::app::AddBotCommand(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::RuntimeError& failed) {
    // RuntimeError derives from ParseError, so it must be caught first for its exit code to be
    // returned directly.
    return failed.get_exit_code();
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    // `tavro bot` is started by scripts, which tell bad flags by exit code 2.
    return code != 0 && app.got_subcommand("bot") ? 2 : code;
  }
  return 0;
}
