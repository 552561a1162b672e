/*
 * Adds a subcommand that plays one bot against running services in real time. Its callback runs
 * inside command-line parsing: it installs the stop signals, calls RunBot and turns each kind of
 * failure into an exit code. RunBot checks the arguments, builds a simulation harness with one
 * device, and steps it until the time is up or a stop is asked for. A pilot leads the device
 * through the launcher, and once the match begins the device's own bot takes over. Events can be
 * copied to a log file after each step.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "apps/tavro/commands.h"
#include "apps/tavro/sim/connected_services.h"
#include "apps/tavro/sim/event_log.h"
#include "apps/tavro/sim/harness.h"
#include "apps/tavro/sim/sim_device.h"
#include "game/account/utf8.h"
#include "game/bots/launcher_pilot.h"
#include "game/match/match_enums.h"
#include "game/match/mode_content.h"
#include "platform/engine/content/content_error.h"
#include "platform/engine/content/content_registry.h"
#include "platform/engine/device.h"
#include "platform/engine/event.h"
#include "protocol/host_port.h"

namespace tavro::app {
namespace {

// Exit codes that tell a calling script what went wrong: 2 for a bad command line, 3 for a bot
// that did not get into its match. Other exceptions give 1, or the engine's own code for broken
// content.
constexpr int kBadArguments = 2;
constexpr int kCannotEnter = 3;
// How long the services get to answer before the bot gives up on them.
constexpr double kServiceSeconds = 15.0;
// The lengths of room name the creation panel takes.
constexpr std::size_t kShortestRoomName = 5;
constexpr std::size_t kLongestRoomName = 29;

// Exactly one of create and join must be filled; CheckFlags enforces this, and an empty string
// means that the flag was not given.
struct BotArguments {
  std::string roomServer;
  std::string backend;
  std::string user;
  std::string password;
  bool registerFirst = false;
  std::string create;
  std::string join;
  std::string mode;
  std::string map;
  std::string roomPassword;
  double seconds = 120.0;
  std::string log;
  std::string contentDir = "content";
  std::string prefs;
  float skill = 0.5f;
  std::uint32_t seed = 7;
  bool verbose = false;
};

// A failure that ends the program with its own exit code and one line on stderr.
struct BotExit : std::runtime_error {
  BotExit(int code, const std::string& line) : std::runtime_error(line), code(code) {}
  int code;
};

// The run loop reads this once per step, so a stop takes effect after the current step has
// finished.
std::atomic<bool> stopRequested{false};

extern "C" void RequestStop(int) { stopRequested = true; }

// Streams the run's event log to a file a line at a time, flushed every
// frame, so a reader sees it while the bot runs and after it is killed.
class LogFile {
 public:
  // Opening truncates an existing file. A path that cannot be written counts as a bad argument and
  // ends the program with code 2.
  explicit LogFile(const std::string& path) : path_(path), out_(path, std::ios::out | std::ios::trunc) {
    if (!out_) throw BotExit(kBadArguments, "bot: cannot write the event log to " + path);
  }

  // Writes the events added since the last call. With written_ at 3 and five events in the log it
  // writes those at index 3 and 4, so events must only ever be appended. Without new events it
  // returns before the flush.
  void CatchUp(const sim::EventLog& log) {
    const auto& events = log.Events();
    if (written_ == events.size()) return;
    for (; written_ < events.size(); ++written_) out_ << sim::EventLog::Line(events[written_]) << '\n';
    out_.flush();
    // Checked after the flush because the stream buffers its output, and a full disk may show only
    // then.
    if (!out_) throw std::runtime_error("writing the event log to " + path_ + " failed");
  }

 private:
  std::string path_;
  std::ofstream out_;
  std::size_t written_ = 0;
};

// Expects arguments that passed CheckFlags: whenever create is empty, join is taken as the room's
// name without another test.
game::LauncherPlan PlanOf(const BotArguments& arguments) {
  game::LauncherPlan plan;
  plan.user = arguments.user;
  plan.password = arguments.password;
  plan.registerFirst = arguments.registerFirst;
  plan.room = arguments.create.empty() ? game::LauncherPlan::Room::Join : game::LauncherPlan::Room::Create;
  plan.roomName = arguments.create.empty() ? arguments.join : arguments.create;
  plan.mode = arguments.mode;
  plan.map = arguments.map;
  plan.roomPassword = arguments.roomPassword;
  plan.signInSeconds = kServiceSeconds;
  plan.connectSeconds = kServiceSeconds;
  plan.listSeconds = kServiceSeconds;
  return plan;
}

void CheckFlags(const BotArguments& arguments) {
  // This helper throws, so each check below may rely on the ones before it having passed.
  const auto bad = [](const std::string& reason) { throw BotExit(kBadArguments, "bot: " + reason); };
  // The two are equal when both names are missing or both are given, so one comparison refuses
  // both mistakes.
  if (arguments.create.empty() == arguments.join.empty()) bad("give either --create ROOM or --join ROOM");
  if (!arguments.create.empty()) {
    if (arguments.mode.empty()) bad("--create needs --mode");
    // The length is counted in characters, not bytes: a name of five letters, one of them
    // accented, may take six bytes in UTF-8 and still counts as 5.
    const std::size_t length = game::CharacterCount(arguments.create);
    if (length < kShortestRoomName || length > kLongestRoomName) {
      bad(fmt::format("a room name has {} to {} characters, \"{}\" has {}", kShortestRoomName, kLongestRoomName,
                      arguments.create, length));
    }
  } else if (!arguments.map.empty()) {
    bad("--map is for --create");
  }
  // The option is marked required, but an empty string on the command line satisfies that, so it
  // is tested here again.
  if (arguments.backend.empty()) bad("--backend needs a URL");
}

// The mode's record must be playable and the map one of its maps.
void CheckModeAndMap(const engine::LoadedContent& content, const BotArguments& arguments) {
  const auto& match = content.Get<game::MatchContent>();
  const auto type = game::ParseEnum<game::GameType>(arguments.mode);
  const auto& playable = match.mainSettings.gameModes;
  const game::GameSettingsData* record = type ? match.Mode(*type) : nullptr;
  // An unknown mode name leaves the type empty and the record null. The null test comes first, so
  // the type is not dereferenced in that case. A mode that has a record but is not listed in
  // gameModes is refused as well.
  if (record == nullptr || std::find(playable.begin(), playable.end(), *type) == playable.end()) {
    throw BotExit(kBadArguments, "bot: no playable mode called '" + arguments.mode + "' in the content");
  }
  // The map is optional; when one is given it must be in the mode's own list, which the message
  // prints to help with the correction.
  if (!arguments.map.empty() &&
      std::find(record->mapNames.begin(), record->mapNames.end(), arguments.map) == record->mapNames.end()) {
    throw BotExit(kBadArguments, fmt::format("bot: mode '{}' is not played on map '{}' (its maps: {})", arguments.mode,
                                             arguments.map, fmt::join(record->mapNames, ", ")));
  }
}

sim::HarnessOptions HarnessFor(const BotArguments& arguments) {
  sim::ConnectTargets targets;
  // A malformed address is reported as a bad argument naming the flag, so it ends with code 2
  // instead of the general code 1.
  try {
    std::tie(targets.roomdHost, targets.roomdPort) = protocol::ParseHostPort(arguments.roomServer);
  } catch (const std::invalid_argument& error) {
    throw BotExit(kBadArguments, std::string("bot: --room-server: ") + error.what());
  }
  targets.backendUrl = arguments.backend;
  sim::HarnessOptions options;
  options.seed = arguments.seed;
  options.contentRoot = arguments.contentDir;
  options.connect = targets;
  options.backendTimeoutSeconds = kServiceSeconds;
  return options;
}

// Runs one bot device in real time until the time is up or a stop is asked
// for. The pilot takes it into the room; from the match on, the game's bot plays.
void RunBot(const BotArguments& arguments) {
  // Scripts read the one line of a failure on stderr, so only errors share it unless asked.
  spdlog::set_level(arguments.verbose ? spdlog::level::info : spdlog::level::err);
  // The flags are checked before the harness is built, so a wrong combination is reported without
  // loading any content.
  CheckFlags(arguments);
  sim::Harness harness(HarnessFor(arguments));
  // The mode can be judged only now, because the check needs the loaded content. Joining without a
  // mode skips it.
  if (!arguments.mode.empty()) CheckModeAndMap(harness.Content(), arguments);
  std::optional<LogFile> log;
  // Opened after all the checks, so a refused command line does not wipe the log of an earlier
  // run.
  if (!arguments.log.empty()) log.emplace(arguments.log);

  std::optional<std::filesystem::path> prefs;
  if (!arguments.prefs.empty()) prefs = arguments.prefs;
  sim::SimDevice& device = harness.AddDevice(arguments.user, 0, prefs);
  game::LauncherPilot pilot(device.Device(), PlanOf(arguments));
  // Each stage is printed and logged, so whoever started the bot can follow it.
  const engine::Subscription stages = pilot.OnStage.Subscribe([&](game::PilotStage stage) {
    nlohmann::json fields = {{"stage", std::string(game::ToString(stage))}};
    if (stage == game::PilotStage::Failed) fields["reason"] = pilot.Failure();
    device.Log("pilot", std::move(fields));
    fmt::print("bot {}: {}\n", arguments.user, game::ToString(stage));
    // Flushed at every stage, because output to a pipe would otherwise sit in the buffer while
    // someone is waiting for it.
    std::fflush(stdout);
  });

  // The steady clock keeps the run's length independent of changes to the system time.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(arguments.seconds);
  const double dt = harness.Options().dt;
  while (!stopRequested && std::chrono::steady_clock::now() < end) {
    // The pilot is updated only until it is done, each time by the harness's own time step. The
    // device scope covers that call alone and is closed before the harness steps.
    if (!pilot.Done()) {
      engine::Device::Scope scope(device.Device());
      pilot.Update(dt);
    }
    if (pilot.Stage() == game::PilotStage::Failed) {
      // The log is brought up to date before throwing, so that the file also holds the stage event
      // with the reason for the failure.
      if (log) log->CatchUp(harness.Log());
      throw BotExit(kCannotEnter, "bot: " + pilot.Failure());
    }
    // Testing Bot() first means the bot is switched on once, at the first pass in the match, and
    // not again on each step.
    if (pilot.Stage() == game::PilotStage::InMatch && !device.Bot()) device.SetBot(true, arguments.skill);
    try {
      harness.Step();
    } catch (const std::runtime_error& error) {
      // This step did not reach the regular write at the end of the loop, so the events up to the
      // error are saved here.
      if (log) log->CatchUp(harness.Log());
      // Before the match a backend that does not answer keeps the player out.
      if (!pilot.Done()) throw BotExit(kCannotEnter, fmt::format("bot: cannot sign in: {}", error.what()));
      // Once the pilot is done the error is no longer about getting in, so it is passed on
      // unchanged and keeps its own type for the callback.
      throw;
    }
    if (log) log->CatchUp(harness.Log());
  }
}

}  // namespace

// The callback and the option bindings outlast this function, so the arguments live in a shared
// object that the callback holds.
void AddBotCommand(CLI::App& app) {
  auto arguments = std::make_shared<BotArguments>();
  CLI::App* bot = app.add_subcommand(
      "bot", "One bot player against running services: signs in, creates or joins a room through the launcher, plays");
  bot->add_option("--room-server", arguments->roomServer, "The room service, HOST:PORT")->required();
  bot->add_option("--backend", arguments->backend, "The backend service's URL")->required();
  bot->add_option("--user", arguments->user, "The account's user name")->required();
  bot->add_option("--password", arguments->password, "The account's password")->required();
  bot->add_flag("--register", arguments->registerFirst, "Register the account first");
  bot->add_option("--create", arguments->create, "Create the room of this name");
  bot->add_option("--join", arguments->join, "Join the room of this name");
  bot->add_option("--mode", arguments->mode,
                  "The room's mode (a mode record's game type); joining without it looks through every mode");
  bot->add_option("--map", arguments->map, "Creating: the room's map (default: the mode's first)");
  bot->add_option("--room-password", arguments->roomPassword, "The room's password");
  // The range check runs during parsing, so RunBot sees between one second and one day.
  bot->add_option("--seconds", arguments->seconds, "Wall time to run before ending")
      ->capture_default_str()
      ->check(CLI::Range(1.0, 86400.0));
  bot->add_option("--log", arguments->log, "Write the device's event log here, one JSON object per line");
  bot->add_option("--content", arguments->contentDir, "The content folder")->capture_default_str();
  bot->add_option("--prefs", arguments->prefs, "Keep the device's preference store in this folder");
  bot->add_option("--skill", arguments->skill, "How well the bot plays, 0 to 1")
      ->capture_default_str()
      ->check(CLI::Range(0.0f, 1.0f));
  bot->add_option("--seed", arguments->seed, "Seed of the bot's random draws")->capture_default_str();
  bot->add_flag("-v,--verbose", arguments->verbose, "Show the game's diagnostic log");
  // CLI11 calls this while parsing, after the options have been filled in.
  bot->callback([arguments] {
    std::signal(SIGTERM, RequestStop);
    std::signal(SIGINT, RequestStop);
    int code = 0;
    try {
      RunBot(*arguments);
    } catch (const BotExit& exit) {
      fmt::print(stderr, "{}\n", exit.what());
      code = exit.code;
    } catch (const engine::ContentError& error) {
      fmt::print(stderr, "{}\n", error.what());
      code = engine::kContentErrorExitCode;
    } catch (const std::exception& error) {
      fmt::print(stderr, "bot: {}\n", error.what());
      code = 1;
    }
    // Thrown from inside parsing, this carries the code out to whoever handles parse errors. The
    // message has been printed above already, and a successful run simply returns.
    if (code != 0) throw CLI::RuntimeError(code);
  });
}

}  // namespace tavro::app
