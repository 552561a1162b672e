/*
 * Adds the `content` command and, below it, `check`, whose callback loads the whole content folder
 * and turns a ContentError into a message on stderr and an exit code.
 */
#include <cstdio>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "apps/tavro/commands.h"
#include "platform/engine/content/content_error.h"
#include "platform/engine/content/content_registry.h"

namespace tavro::app {

void AddContentCommand(CLI::App& app) {
  CLI::App* content = app.add_subcommand("content", "Work with the authored content");
  content->require_subcommand(1);

  CLI::App* check = content->add_subcommand("check", "Validate every content file and stop at the first fault");
  // Parsing writes into this string after the function has returned, so the callback's copy of the
  // pointer is what keeps it alive.
  auto folder = std::make_shared<std::string>("content");
  check->add_option("DIR", *folder, "The content folder")->capture_default_str();
  check->callback([folder] {
    try {
      const engine::LoadedContent loaded = engine::LoadAllContent(*folder);
      fmt::print("content ok: {} files\n", loaded.FileCount());
    } catch (const engine::ContentError& error) {
      fmt::print(stderr, "{}\n", error.what());
      throw CLI::RuntimeError(engine::kContentErrorExitCode);
    }
  });
}

}  // namespace tavro::app
