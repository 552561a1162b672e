/*
 * Runs whole demo matches between bots and checks that they are repeatable, that bad options are
 * refused and that accounts gain what was promised. Play builds a run from the options, keeps its
 * plan and collects every logged event. The tests then compare transcripts or look through the
 * events beside the final report.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "apps/tavro/demo_run.h"
#include "apps/tavro/demo_transcript.h"

namespace tavro::app {
namespace {

std::filesystem::path ContentRoot() {
  // The environment variable wins; without it, the path fixed at build time is used.
  const char* root = std::getenv("TAVRO_SOURCE_DIR");
  return std::filesystem::path(root != nullptr ? root : TAVRO_SOURCE_DIR_FALLBACK) / "content";
}

DemoOptions TwoBotMurder() {
  spdlog::set_level(spdlog::level::warn);
  DemoOptions options;
  options.contentDir = ContentRoot();
  options.mode = "Murder";
  options.bots = 2;
  options.seed = 11;
  return options;
}

struct Played {
  DemoPlan plan;
  DemoReport report;
  std::vector<sim::LoggedEvent> events;
};

Played Play(const DemoOptions& options) {
  DemoRun run(options);
  // The plan is copied out because the run ends with this function, while the tests still need its
  // observer and time limit.
  Played played{run.Plan(), {}, {}};
  played.report = run.Play([&](const sim::LoggedEvent& event) { played.events.push_back(event); });
  return played;
}

TEST(DemoRun, TheSameSeedPrintsTheSameTranscript) {
  DemoOptions options = TwoBotMurder();
  options.seconds = 40.0;
  const Played first = Play(options);
  const Played second = Play(options);
  const auto transcript = Transcript(first.events, first.plan.Observer(), false);
  EXPECT_EQ(transcript, Transcript(second.events, second.plan.Observer(), false));
  // Both settings of the last argument are compared, so neither form of the transcript may vary
  // between runs.
  EXPECT_EQ(Transcript(first.events, first.plan.Observer(), true),
            Transcript(second.events, second.plan.Observer(), true));
  EXPECT_EQ(first.report.frames, second.report.frames);
  ASSERT_FALSE(transcript.empty());
  EXPECT_TRUE(std::any_of(transcript.begin(), transcript.end(), [](const std::string& line) {
    return line.ends_with("round   StartRound");
  })) << "no round began in the first 40 s";
}

TEST(DemoRun, TheMapDefaultsToTheModesFirstAndAnUnknownModeOrMapIsRefused) {
  DemoOptions options = TwoBotMurder();
  EXPECT_EQ(DemoRun(options).Plan().map, "House");
  options.mode = "DeathMatch";
  EXPECT_EQ(DemoRun(options).Plan().map, "Arena");
  options.map = "House";
  EXPECT_THROW(DemoRun{options}, std::invalid_argument);
  // Clears the map that Murder accepts but DeathMatch refuses, so that the next throw can come
  // only from the unknown mode.
  options.map.reset();
  options.mode = "Bowling";
  EXPECT_THROW(DemoRun{options}, std::invalid_argument);
}

// One round, then the run stops; each bot's account gained what its
// end-of-round panel promised, read back from the backend.
TEST(DemoRun, StopsAfterTheRoundsAndReadsWhatEachAccountGained) {
  DemoOptions options = TwoBotMurder();
  options.rounds = 1;
  const Played played = Play(options);
  EXPECT_EQ(played.report.roundsEnded, 1);
  EXPECT_TRUE(played.report.failures.empty());

  double endedAt = 0.0;
  int roundsEnded = 0;
  std::map<std::string, std::string> rewards;
  for (const auto& event : played.events) {
    // Counts the round's end on the observer's device alone; counting other devices' reports of
    // the same round would give more than 1.
    if (event.ev == "round_state" && event.dev == played.plan.Observer() && event.fields["state"] == "EndRound") {
      endedAt = event.t;
      ++roundsEnded;
    }
    if (event.ev == "end_round") rewards[event.dev] = event.fields["reward"];
  }
  EXPECT_EQ(roundsEnded, 1);
  EXPECT_LT(played.report.simulatedSeconds, endedAt + 5.0) << "the run went on after its last round";
  // Stopping before the plan's time limit shows that the round count ended the run, not the clock.
  EXPECT_LT(played.report.simulatedSeconds, played.plan.seconds);

  ASSERT_EQ(played.report.results.size(), 2u);
  for (const auto& bot : played.report.results) {
    SCOPED_TRACE(bot.name);
    ASSERT_TRUE(rewards.contains(bot.name)) << "no end-of-round panel";
    // The panel text decides which gains to expect: 100 xp and 10 coins for a win, otherwise 35
    // and 5.
    const bool won = rewards[bot.name] == "+100 xp    +10 sc";
    EXPECT_EQ(bot.xpGained, won ? 100 : 35);
    EXPECT_EQ(bot.coinsGained, won ? 10 : 5);
  }
}

}  // namespace
}  // namespace tavro::app
