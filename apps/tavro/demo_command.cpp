/*
 * Turns the command line of `demo` into DemoOptions, plays the match through DemoRun and prints
 * the outcome. CLI11 fills a shared DemoArguments while parsing; the callback then passes it to
 * RunDemo, which builds the run, prints events as Play hands them over and ends with the summary.
 * Match output goes to stdout, while failures and timing go to stderr. An exception or a failed
 * account read becomes a nonzero exit code.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include "apps/tavro/commands.h"
#include "apps/tavro/demo_run.h"
#include "apps/tavro/demo_summary.h"
#include "apps/tavro/demo_transcript.h"
#include "platform/engine/content/content_error.h"

namespace tavro::app {
namespace {

// The plain fields beside `options` hold an empty string or 0 when their flag was not given.
// RunDemo fills the matching optional in DemoOptions only when there is a value, so that DemoRun
// can apply its own default.
struct DemoArguments {
  DemoOptions options;
  std::string map;
  double seconds = 0.0;
  std::string log;
  std::string connect;
  bool json = false;
  bool verbose = false;
};

void PrintLines(const std::vector<std::string>& lines) {
  for (const auto& line : lines) fmt::print("{}\n", line);
}

int RunDemo(const DemoArguments& arguments) {
  spdlog::set_level(arguments.verbose ? spdlog::level::info : spdlog::level::warn);
  DemoOptions options = arguments.options;
  if (!arguments.map.empty()) options.map = arguments.map;
  if (arguments.seconds > 0.0) options.seconds = arguments.seconds;
  if (!arguments.log.empty()) options.logPath = arguments.log;
  if (!arguments.connect.empty()) options.connect = sim::ConnectTargets::Parse(arguments.connect);

  DemoRun run(options);
  const DemoPlan& plan = run.Plan();
  // JSON mode leaves out this heading and the prose before the table, so a program reading the
  // lines need not skip them.
  if (!arguments.json) {
    fmt::print("tavro demo: {} bots play {} on {}, {} rounds or {:.0f} s of game time, seed {}, {}\n", plan.bots.size(),
               plan.mode, plan.map, plan.rounds, plan.seconds, options.seed,
               arguments.connect.empty() ? "embedded services" : arguments.connect);
  }
  // Lines print as the match produces them, so a long match shows its progress.
  const DemoReport report = run.Play([&](const sim::LoggedEvent& event) {
    // The filter applies to JSON output as well, so --json prints the same selection of events as
    // the transcript.
    if (!IsReadable(event, plan.Observer())) return;
    fmt::print("{}\n", arguments.json ? sim::EventLog::Line(event) : TranscriptLine(event));
    // Piped output is block buffered, so without this flush the lines would arrive in bursts
    // rather than as they happen.
    std::fflush(stdout);
  });
  if (arguments.json) {
    PrintLines(SummaryJson(report.results));
  } else {
    if (report.withoutRounds) {
      fmt::print("\nno rounds in this room: {} lines said and {} status lines in {:.0f} s of game time\n\n",
                 report.linesSaid, report.statusLines, report.simulatedSeconds);
    } else {
      fmt::print("\n{} of {} rounds ended in {:.0f} s of game time\n\n", report.roundsEnded, plan.rounds,
                 report.simulatedSeconds);
    }
    PrintLines(SummaryTable(report.results));
  }
  // Flushing stdout first keeps the stderr lines below the summary when both streams go to the
  // same place.
  std::fflush(stdout);
  for (const auto& failure : report.failures) fmt::print(stderr, "demo: {}\n", failure);
  // For example, 120 game seconds played in 4 s of wall time print as 30.0; a wall time of 0
  // prints 0.0 instead of dividing by it.
  fmt::print(stderr, "demo: {} frames in {:.2f} s wall time ({:.1f} game seconds per second)\n", report.frames,
             report.wallSeconds, report.wallSeconds > 0 ? report.simulatedSeconds / report.wallSeconds : 0.0);
  return report.failures.empty() ? 0 : 1;
}

}  // namespace

void AddDemoCommand(CLI::App& app) {
  // The options bind to fields of this object and are written during parsing, after this function
  // has returned. The callback's copy of the pointer keeps them alive until then.
  auto arguments = std::make_shared<DemoArguments>();
  DemoOptions& options = arguments->options;
  CLI::App* demo =
      app.add_subcommand("demo", "Bots play real rounds on the embedded services; prints what the players read");
  demo->add_option("--mode", options.mode, "The mode to play (a mode record's game type)")->capture_default_str();
  demo->add_option("--map", arguments->map, "The map to play on (default: the mode's first map)");
  demo->add_option("--bots", options.bots, "How many bot players")
      ->capture_default_str()
      ->check(CLI::Range(1, kMaxDemoBots));
  demo->add_option("--rounds", options.rounds, "Stop once this many rounds have ended")
      ->capture_default_str()
      ->check(CLI::Range(1, 100));
  demo->add_option("--seconds", arguments->seconds,
                   "Stop after this much game time at the latest (default: enough for the rounds)")
      ->check(CLI::Range(1.0, 36000.0));
  demo->add_option("--seed", options.seed, "Seed of every random draw")->capture_default_str();
  demo->add_option("--skill", options.skill, "How well the bots play, 0 to 1")
      ->capture_default_str()
      ->check(CLI::Range(0.0f, 1.0f));
  demo->add_flag("--json", arguments->json,
                 "Print the events and the summary as JSON lines, texts as the game wrote them");
  demo->add_option("--log", arguments->log, "Also write the full event log here, one JSON object per line");
  demo->add_option("--connect", arguments->connect, "Play against running services: roomd=HOST:PORT,backend=URL");
  demo->add_option("--content", options.contentDir, "The content folder")->capture_default_str();
  demo->add_flag("-v,--verbose", arguments->verbose, "Show the services' and the game's diagnostic log");
  demo->callback([arguments] {
    int code = 0;
    try {
      code = RunDemo(*arguments);
    } catch (const engine::ContentError& error) {
      fmt::print(stderr, "{}\n", error.what());
      code = engine::kContentErrorExitCode;
    } catch (const std::invalid_argument& error) {
      fmt::print(stderr, "{}\n", error.what());
      code = 2;
    } catch (const std::exception& error) {
      fmt::print(stderr, "demo: {}\n", error.what());
      code = 1;
    }
    // Thrown outside the try block because CLI::RuntimeError is itself a std::exception: inside,
    // the last handler would catch it and print it as a demo failure.
    if (code != 0) throw CLI::RuntimeError(code);
  });
}

}  // namespace tavro::app
