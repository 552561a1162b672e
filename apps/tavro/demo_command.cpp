#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "apps/tavro/commands.h"
#include "apps/tavro/sim/connected_services.h"
#include "apps/tavro/sim/scenario.h"
#include "apps/tavro/sim/scenario_runner.h"
#include "game/launcher/game_operations.h"
#include "platform/engine/content/content_error.h"

namespace tavro::app {
namespace {

constexpr std::array<const char*, 10> kBotNames = {"Ana", "Ben", "Cem", "Dua", "Eli",
                                                   "Fay", "Gus", "Hal", "Ivo", "Jun"};

struct DemoOptions {
  std::string contentDir = "content";
  std::string mode = "Murder";
  std::string map = "House";
  int bots = 5;
  double seconds = 700.0;
  std::uint32_t seed = 7;
  std::string log;
  std::string connect;
  bool verbose = false;
};

// A scenario in which the first bot creates a room, the others join one by
// one, and every device plays by itself until the time is up.
nlohmann::json DemoScenario(const DemoOptions& options) {
  nlohmann::json devices = nlohmann::json::array();
  nlohmann::json steps = nlohmann::json::array();
  for (int i = 0; i < options.bots; ++i) {
    const std::string name = kBotNames[static_cast<std::size_t>(i)];
    devices.push_back(name);
    const double arrival = 1.0 + i;
    if (i == 0) {
      steps.push_back({{"at", arrival},
                       {"dev", name},
                       {"do", "create"},
                       {"room", "Demo"},
                       {"mode", options.mode},
                       {"map", options.map},
                       {"sub_mode", "Normal"},
                       {"max_players", 10},
                       {"password", ""}});
    } else {
      steps.push_back({{"at", arrival}, {"dev", name}, {"do", "join"}, {"room", "Demo"}});
    }
    steps.push_back({{"at", arrival + 0.5}, {"dev", name}, {"do", "bot"}, {"on", true}});
  }
  steps.push_back({{"at", options.seconds}, {"dev", kBotNames[0]}, {"do", "wait"}});
  return {{"description", "tavro demo"}, {"seed", options.seed}, {"dt", 1.0 / 60.0}, {"latency_ms", 40},
          {"devices", devices},          {"steps", steps}};
}

// What a player reads on screen or hears, as one line; empty for the rest.
std::string Readable(const nlohmann::json& event, const std::string& observer) {
  static const std::set<std::string> kEveryDevice = {"spawn", "death", "end_round", "kill_popup", "round_result"};
  static const std::set<std::string> kObserverOnly = {"round_state", "status", "main_status", "chat",
                                                      "room",        "player", "error"};
  const std::string kind = event.value("ev", "");
  const std::string device = event.value("dev", "");
  if (!kEveryDevice.contains(kind) && !(kObserverOnly.contains(kind) && device == observer)) return {};
  nlohmann::json fields = event;
  for (const char* key : {"t", "dev", "ev"}) fields.erase(key);
  return fmt::format("[{:7.2f}] {:<4} {:<12} {}", event.value("t", 0.0), device, kind, fields.dump());
}

int RunDemo(const DemoOptions& options) {
  spdlog::set_level(options.verbose ? spdlog::level::info : spdlog::level::warn);
  game::OperationRegistry operations;
  game::RegisterGameOperations(operations);

  sim::RunOptions run;
  run.contentRoot = options.contentDir;
  run.keepLogLines = true;
  if (!options.log.empty()) run.logPath = options.log;
  if (!options.connect.empty()) run.connect = sim::ConnectTargets::Parse(options.connect);

  const sim::Scenario scenario = sim::ParseScenario(DemoScenario(options).dump(), "demo", operations);
  fmt::print("tavro demo: {} bots play {} on {} for {:.0f} s of game time ({})\n", options.bots, options.mode,
             options.map, options.seconds, options.connect.empty() ? "embedded services" : options.connect);
  const sim::RunReport report = sim::RunScenario(scenario, operations, run);

  const std::string observer = kBotNames[0];
  int rounds = 0;
  for (const auto& line : report.logLines) {
    const auto event = nlohmann::json::parse(line);
    if (event.value("ev", "") == "round_state" && event.value("dev", "") == observer &&
        event.value("state", "") == "EndRound") {
      ++rounds;
    }
    if (const std::string text = Readable(event, observer); !text.empty()) fmt::print("{}\n", text);
  }
  for (const auto& failure : report.failures) fmt::print(stderr, "{}\n", failure);
  fmt::print("{} rounds finished; {:.0f} s simulated in {} frames, {:.2f} s wall\n", rounds, report.simulatedSeconds,
             report.frames, report.wallSeconds);
  return report.ExitCode();
}

}  // namespace

void AddDemoCommand(CLI::App& app) {
  auto options = std::make_shared<DemoOptions>();
  CLI::App* demo =
      app.add_subcommand("demo", "Bots play real rounds on the embedded services; prints what a player reads");
  demo->add_option("--mode", options->mode, "The mode to play")->capture_default_str();
  demo->add_option("--map", options->map, "The map to play on")->capture_default_str();
  demo->add_option("--bots", options->bots, "How many bot players")
      ->capture_default_str()
      ->check(CLI::Range(1, static_cast<int>(kBotNames.size())));
  demo->add_option("--seconds", options->seconds, "Game time to play")
      ->capture_default_str()
      ->check(CLI::Range(10.0, 7200.0));
  demo->add_option("--seed", options->seed, "Seed of every random draw")->capture_default_str();
  demo->add_option("--log", options->log, "Also write the full event log here, one JSON object per line");
  demo->add_option("--connect", options->connect, "Play against running services: roomd=HOST:PORT,backend=URL");
  demo->add_option("--content", options->contentDir, "The content folder")->capture_default_str();
  demo->add_flag("-v,--verbose", options->verbose, "Show the services' and the game's diagnostic log");
  demo->callback([options] {
    int code = 0;
    try {
      code = RunDemo(*options);
    } catch (const engine::ContentError& error) {
      fmt::print(stderr, "{}\n", error.what());
      code = engine::kContentErrorExitCode;
    } catch (const std::exception& error) {
      fmt::print(stderr, "demo: {}\n", error.what());
      code = 1;
    }
    if (code != 0) throw CLI::RuntimeError(code);
  });
}

}  // namespace tavro::app
