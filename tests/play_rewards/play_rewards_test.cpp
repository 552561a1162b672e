// Rewards on the embedded services: the backend pays a round's "FinishGame"
// and counts "AddPlayedTime" minutes only for the play the room service saw.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/tavro/sim/embedded_services.h"
#include "apps/tavro/sim/sim_device.h"
#include "game/account/backend.h"
#include "game/match/game_controller.h"
#include "match_fixture.h"
#include "platform/backend/backend_client.h"
#include "services/backend/admin.h"
#include "services/backend/backend_service.h"

namespace tavro::game::testing {
namespace {

// RoundsEnded follows the first name as the clock for the whole room, so that bot has to stay
// until the rounds awaited are over.
const std::vector<std::string> kBots = {"Anna", "Boris", "Chloe"};

// Deathmatch with short phases: 3 s before the round, 12 s of play, 5 s after.
sim::HarnessOptions QuickDeathMatch() {
  return MatchOptions([](MatchContent& content) {
    for (auto& mode : content.modes) {
      // Other modes keep their own timing. With these values a full round cycle lasts 3 + 12 + 5 =
      // 20 s.
      if (mode.gameType != GameType::DeathMatch) continue;
      mode.timeBeforeRound = 3;
      mode.roundTime = 12;
      mode.timeAfterRound = 5;
    }
  });
}

// Reads the records straight from the backend's database, so tests see what was stored and not
// what a device was told. The cast is to a reference and throws std::bad_cast if the harness runs
// on other services.
backendsvc::PlayHistory History(MatchFixture& match, const std::string& name) {
  auto& services = dynamic_cast<sim::EmbeddedServices&>(match.harness().Services());
  return backendsvc::AdminRounds(services.Backend().database(), match.harness().Get(name).BackendClient().PlayerId());
}

int PaidRounds(const backendsvc::PlayHistory& history) {
  int paid = 0;
  for (const auto& round : history.rounds) paid += round.paidStatus ? 1 : 0;
  return paid;
}

// A round's reward can list several currencies; only the XP entries are added, to match what
// XpOnRewardLines reads from the panels.
std::int64_t PaidXp(const backendsvc::PlayHistory& history) {
  std::int64_t xp = 0;
  for (const auto& round : history.rounds) {
    for (const auto& [currency, amount] : round.reward) xp += currency == "XP" ? amount : 0;
  }
  return xp;
}

// The XP the device's end-of-round panels promised, all rounds together.
std::int64_t XpOnRewardLines(const MatchFixture& match, const std::string& name) {
  // Captures the digits of a text such as "+120 xp", which adds 120. An event with no reward field
  // or no such text adds nothing.
  static const std::regex kXp(R"(\+(\d+) xp)");
  std::int64_t xp = 0;
  for (const auto& event : match.Events(name, "end_round")) {
    std::smatch found;
    const std::string line = event.fields.value("reward", "");
    if (std::regex_search(line, found, kXp)) xp += std::stoll(found[1].str());
  }
  return xp;
}

// Calls the backend directly from the player's device, with no round behind the call, to imitate
// repeated or unearned reports.
void Report(MatchFixture& match, const std::string& name, int times, const std::string& status = "Won") {
  match.On(name, [&] {
    for (int i = 0; i < times; ++i) Backend::FinishGame("DeathMatch", status);
  });
}

void LeaveServer(MatchFixture& match, const std::string& name) {
  match.On(name, [] { GameController::Instance()->LeaveServer(); });
}

// Three bots in one deathmatch room, each playing by itself.
void GatherBots(MatchFixture& match) {
  match.Gather("Paid", Room("DeathMatch", "Arena"), kBots);
  for (const auto& name : kBots) match.harness().Get(name).SetBot(true, 0.6f);
}

// Returns false if the rounds have not ended within 300 s, so callers assert on it before they
// read any history.
bool RoundsEnded(MatchFixture& match, int rounds) {
  return match.RunUntil([&] { return match.CountEvents(kBots[0], "round_state", "state", "EndRound") >= rounds; },
                        300.0);
}

TEST(PlayRewards, EachRoundPlayedPaysOnceAndExtraReportsPayNothing) {
  MatchFixture match(QuickDeathMatch());
  GatherBots(match);
  ASSERT_TRUE(RoundsEnded(match, 3));
  match.RunFor(2.0);  // every panel is up and has reported
  // The bots leave about 2 s into the 5 s that follow the round, before a fourth one can begin and
  // upset the counts of 3.
  for (const auto& name : kBots) LeaveServer(match, name);
  match.RunFor(2.0);

  for (const auto& name : kBots) {
    const auto history = History(match, name);
    EXPECT_EQ(match.Events(name, "end_round").size(), 3u) << name;
    EXPECT_EQ(history.rounds.size(), 3u) << name;
    EXPECT_EQ(PaidRounds(history), 3) << name;
    EXPECT_EQ(PaidXp(history), XpOnRewardLines(match, name)) << name << ": the panel shows what was paid";
  }

  // All three rounds are already paid, so these 50 reports have no unpaid record to claim, and
  // both totals must stay as they were.
  Report(match, "Anna", 50);
  match.RunFor(70.0);  // longer than a report waits for its record
  EXPECT_EQ(PaidRounds(History(match, "Anna")), 3);
  EXPECT_EQ(PaidXp(History(match, "Anna")), XpOnRewardLines(match, "Anna"));
}

TEST(PlayRewards, APlayerWhoLeftBeforeTheRoundEndedIsNotPaidForIt) {
  MatchFixture match(QuickDeathMatch());
  GatherBots(match);
  ASSERT_TRUE(match.RunUntil([&] { return match.State("Chloe") == RoundState::StartRound; }, 60.0));
  LeaveServer(match, "Chloe");
  Report(match, "Chloe", 1);  // before the round's record: held, and never matched
  ASSERT_TRUE(RoundsEnded(match, 1));
  match.RunFor(2.0);
  Report(match, "Chloe", 1);  // after it
  match.RunFor(2.0);

  const auto left = History(match, "Chloe");
  // The round must be missing from her history altogether, not listed as unpaid; the two who
  // stayed show that it was recorded and paid.
  EXPECT_TRUE(left.rounds.empty());
  EXPECT_EQ(PaidRounds(left), 0);
  for (const auto* stayed : {"Anna", "Boris"}) EXPECT_EQ(PaidRounds(History(match, stayed)), 1) << stayed;
}

TEST(PlayRewards, PlayedTimeCountsNoMoreMinutesThanTheRoomServiceSaw) {
  MatchFixture match(QuickDeathMatch());
  match.Gather("Alone", Room("DeathMatch", "Arena"), {"Anna"});
  match.RunFor(150.0);  // the match reports a minute every 60 s
  match.On("Anna", [] {
    // In 150 s the match itself reports at 60 and 120 s. These five calls raise the claims to 7,
    // but only the 2 full minutes the room service saw may count.
    for (int i = 0; i < 5; ++i) Backend::AddPlayedTime("DeathMatch");
  });
  match.RunFor(2.0);

  const auto history = History(match, "Anna");
  ASSERT_EQ(history.minutes.size(), 1u);
  EXPECT_EQ(history.minutes[0].game, "DeathMatch");
  EXPECT_EQ(history.minutes[0].seenMinutes, 2);
  EXPECT_EQ(history.minutes[0].counted, 2);
}

}  // namespace
}  // namespace tavro::game::testing
