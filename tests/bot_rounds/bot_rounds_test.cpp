#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/tavro/sim/sim_device.h"
#include "game/match/mode_content.h"
#include "match_fixture.h"

namespace tavro::game::testing {
namespace {

const std::vector<std::string> kBots = {"Anna", "Boris", "Chloe", "Dmitri", "Elena", "Felix"};
constexpr int kRounds = 5;

// One round as the room's creator saw it: when play began and ended, and who killed.
struct PlayedRound {
  double start = 0.0;
  double end = 0.0;
  std::set<int> killers;
};

struct PlayedMatch {
  std::vector<PlayedRound> rounds;
  int rewards = 0;  // FinishGame answers the devices received, all rounds together
};

// Six bots play five rounds of a mode under 5 % loss; `edit` tunes the records.
PlayedMatch Play(const std::string& mode, const std::string& map, std::uint32_t seed,
                 std::function<void(MatchContent&)> edit = {}) {
  sim::HarnessOptions options = MatchOptions(std::move(edit));
  options.seed = seed;
  options.link.loss = 0.05;
  MatchFixture match(std::move(options));
  match.Gather("Bots", Room(mode, map), kBots);
  for (const auto& name : kBots) match.harness().Get(name).SetBot(true, 0.6f);

  const std::string& creator = kBots.front();
  const bool played =
      match.RunUntil([&] { return match.CountEvents(creator, "round_state", "state", "EndRound") >= kRounds; }, 3000.0);
  EXPECT_TRUE(played) << "fewer than " << kRounds << " rounds ended";
  // The other devices' end-of-round panels and rewards come a moment after the creator's.
  match.RunFor(3.0);

  PlayedMatch result;
  for (const sim::LoggedEvent& event : match.Events(creator, "round_state")) {
    const std::string state = event.fields.value("state", "");
    if (state == "StartRound") result.rounds.push_back({event.t, 0.0, {}});
    if (state == "EndRound" && !result.rounds.empty()) result.rounds.back().end = event.t;
  }
  if (!result.rounds.empty() && result.rounds.back().end == 0.0) result.rounds.pop_back();
  for (const auto& name : kBots) {
    // Every device logs its own death with its killer's actor.
    for (const sim::LoggedEvent& death : match.Events(name, "death")) {
      const int killer = death.fields.value("killer", 0);
      if (killer == 0 || killer == match.actor(name)) continue;
      for (PlayedRound& round : result.rounds) {
        if (death.t >= round.start && death.t <= round.end) round.killers.insert(killer);
      }
    }
    for (const sim::LoggedEvent& answer : match.Events(name, "backend")) {
      if (answer.fields.value("call", "") == "FinishGame" && answer.fields.value("ok", false)) ++result.rewards;
    }
  }
  return result;
}

class MurderBotRounds : public ::testing::TestWithParam<std::uint32_t> {};

// A murder round ends by play when a team is gone (the murderer, or every
// innocent) before the round's timer runs out.
TEST_P(MurderBotRounds, MostEndWithATeamWipedOutAndEveryoneIsRewarded) {
  const PlayedMatch match = Play("Murder", "House", GetParam());
  ASSERT_EQ(match.rounds.size(), static_cast<std::size_t>(kRounds));
  const double roundTime = ShippedContent().Get<MatchContent>().Mode(GameType::Murder)->roundTime;
  int byPlay = 0;
  for (const PlayedRound& round : match.rounds) byPlay += round.end - round.start < roundTime - 1.0 ? 1 : 0;
  EXPECT_GT(byPlay, kRounds / 2) << "only " << byPlay << " of " << kRounds << " rounds ended by play";
  EXPECT_EQ(match.rewards, kRounds * static_cast<int>(kBots.size()));
}

INSTANTIATE_TEST_SUITE_P(Seeds, MurderBotRounds, ::testing::Values(3u, 14u, 25u, 36u));

class DeathMatchBotRounds : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(DeathMatchBotRounds, EveryRoundHasKillsByThreeBotsAndEveryoneIsRewarded) {
  // One-minute rounds: long enough for a firefight, short enough for twenty rounds.
  const PlayedMatch match = Play("DeathMatch", "Arena", GetParam(), [](MatchContent& content) {
    for (GameSettingsData& mode : content.modes) {
      if (mode.gameType == GameType::DeathMatch) mode.roundTime = 60;
    }
  });
  ASSERT_EQ(match.rounds.size(), static_cast<std::size_t>(kRounds));
  for (std::size_t i = 0; i < match.rounds.size(); ++i) {
    EXPECT_GE(match.rounds[i].killers.size(), 3u) << "round " << i + 1;
  }
  EXPECT_EQ(match.rewards, kRounds * static_cast<int>(kBots.size()));
}

INSTANTIATE_TEST_SUITE_P(Seeds, DeathMatchBotRounds, ::testing::Values(3u, 14u, 25u, 36u));

}  // namespace
}  // namespace tavro::game::testing
