/*
 * Adds the "sim" subcommand, which plays a scenario file and turns the outcome into the process
 * exit code. Parsing fills a shared SimOptions, then the callback passes it to RunSim. That checks
 * the options, reads the scenario, runs it and prints failures and a summary, stopping at the
 * first step that fails.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include "apps/tavro/commands.h"
#include "apps/tavro/sim/connected_services.h"
#include "apps/tavro/sim/scenario.h"
#include "apps/tavro/sim/scenario_runner.h"
#include "game/launcher/game_operations.h"
#include "platform/engine/content/content_error.h"

namespace tavro::app {
namespace {

struct SimOptions {
  std::string scenario;
  std::string log;
  std::string connect;
  std::string contentDir = "content";
  bool verbose = false;
};

int RunSim(const SimOptions& options) {
  spdlog::set_level(options.verbose ? spdlog::level::info : spdlog::level::warn);
  game::OperationRegistry operations;
  game::RegisterGameOperations(operations);

  sim::RunOptions run;
  run.contentRoot = options.contentDir;
  // An empty option leaves the path unset, which also skips the write check below.
  if (!options.log.empty()) run.logPath = options.log;
  try {
    if (!options.connect.empty()) run.connect = sim::ConnectTargets::Parse(options.connect);
  } catch (const std::invalid_argument& error) {
    fmt::print(stderr, "{}\n", error.what());
    return 2;
  }

  // Faults of the command line stop the run before it starts, like a malformed scenario.
  if (!std::filesystem::is_directory(run.contentRoot / "server") ||
      !std::filesystem::is_directory(run.contentRoot / "modes")) {
    fmt::print(stderr, "--content {}: not a content folder (it needs server/ and modes/)\n", options.contentDir);
    return 2;
  }
  // Append mode creates a missing file but keeps the contents of an existing one, so this probe
  // destroys no earlier log.
  if (run.logPath && !std::ofstream(*run.logPath, std::ios::app)) {
    fmt::print(stderr, "--log {}: cannot write there\n", *run.logPath);
    return 2;
  }

  sim::Scenario scenario;
  try {
    scenario = sim::ReadScenarioFile(options.scenario, operations);
  } catch (const engine::ContentError& error) {
    fmt::print(stderr, "{}\n", error.what());
    return engine::kContentErrorExitCode;
  }

  sim::RunReport report;
  // ContentError has its own handler ahead of the general one, so bad content found during the run
  // exits with the same code as a malformed scenario, while other exceptions give 1.
  try {
    report = sim::RunScenario(scenario, operations, run);
  } catch (const engine::ContentError& error) {
    fmt::print(stderr, "{}\n", error.what());
    return engine::kContentErrorExitCode;
  } catch (const std::exception& error) {
    fmt::print(stderr, "{}: the run stopped: {}\n", options.scenario, error.what());
    return 1;
  }

  for (const auto& failure : report.failures) fmt::print("{}\n", failure);
  // Simulated seconds per wall second: 60 s simulated in 0.5 s prints 120.0x. A wall time of zero
  // prints 0.0x instead of dividing by it.
  const double speed = report.wallSeconds > 0 ? report.simulatedSeconds / report.wallSeconds : 0.0;
  fmt::print(
      "{}: {} ({} expectations, {} actions, {} failed); {:.3f} s simulated in {} frames, {:.3f} s wall ({:.1f}x)\n",
      options.scenario, report.failures.empty() ? "passed" : "FAILED", report.expectations, report.actions,
      report.failures.size(), report.simulatedSeconds, report.frames, report.wallSeconds, speed);
  return report.ExitCode();
}

}  // namespace

void AddSimCommand(CLI::App& app) {
  // CLI11 keeps references to these fields and writes them while parsing, after this function has
  // returned. The callback's copy of the pointer keeps them alive until then.
  auto options = std::make_shared<SimOptions>();
  CLI::App* sim =
      app.add_subcommand("sim",
                         "Run a scripted multi-device scenario; exit 0 when every expectation holds, 1 when one fails, "
                         "2 when the scenario is malformed");
  sim->add_option("FILE", options->scenario, "The scenario (JSON)")->required();
  sim->add_option("--log", options->log, "Write the event log here, one JSON object per line");
  sim->add_option("--connect", options->connect,
                  "Play against running services: roomd=HOST:PORT,backend=URL (default: embedded services)");
  sim->add_option("--content", options->contentDir, "The content folder")->capture_default_str();
  sim->add_flag("-v,--verbose", options->verbose, "Show the services' and the game's diagnostic log");
  sim->callback([options] {
    const int code = RunSim(*options);
    // The callback returns nothing, so a nonzero code leaves as an exception through CLI11's parse
    // call; zero returns normally.
    if (code != 0) throw CLI::RuntimeError(code);
  });
}

}  // namespace tavro::app
