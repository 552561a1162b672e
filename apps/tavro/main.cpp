#include <CLI/CLI.hpp>

#include "apps/tavro/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"Tavro: a multiplayer party game client with its embedded services"};
  app.require_subcommand(1);
  tavro::app::RegisterContentFamilies();
  tavro::app::AddContentCommand(app);
  tavro::app::AddDemoCommand(app);
  tavro::app::AddSimCommand(app);
  CLI11_PARSE(app, argc, argv);
  return 0;
}
