// Rewards with real processes: tavro-backend, tavro-roomd delivering play
// records through a gate the test controls, and `tavro bot` players.
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/play_rewards_processes/play_stack.h"

namespace tavro::play_test {
namespace {

using namespace std::chrono_literals;
using lobby_test::ContentWithDeathMatchRound;

constexpr int kRoundSeconds = 10;

// The rounds `tavro-backend admin rounds` lists, each as "paid" or "not paid".
struct Rounds {
  int recorded = 0;
  int paid = 0;
  std::string text;
};

Rounds ReadRounds(const PlayStack& stack, const std::string& playerId) {
  Rounds rounds;
  rounds.text = stack.AdminRounds(playerId);
  std::istringstream lines(rounds.text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\tround ") == std::string::npos) continue;
    ++rounds.recorded;
    if (!line.ends_with("not paid")) ++rounds.paid;
  }
  return rounds;
}

// Polls the admin listing until `holds` is true of it or the time runs out.
Rounds WaitForRounds(const PlayStack& stack, const std::string& playerId,
                     const std::function<bool(const Rounds&)>& holds, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Rounds rounds = ReadRounds(stack, playerId);
    if (holds(rounds) || std::chrono::steady_clock::now() >= end) return rounds;
    std::this_thread::sleep_for(500ms);
  }
}

std::string RoomdLog(PlayStack& stack) { return stack.Roomd().Stdout() + stack.Roomd().Stderr(); }

int Count(const BotProcess& bot, const std::string& kind, const Json& fields) {
  int count = 0;
  for (const auto& event : bot.Log().Events()) count += lobby_test::EventMatches(event, kind, fields) ? 1 : 0;
  return count;
}

// A host and a guest in one short-round DeathMatch room on the Arena.
std::vector<BotProcess*> StartTwoBots(PlayStack& stack, int seconds) {
  BotOptions options;
  options.seconds = seconds;
  options.content = ContentWithDeathMatchRound(stack.Dir(), kRoundSeconds);
  options.user = "payhost";
  options.createRoom = "PaidRounds";
  options.map = "Arena";
  std::vector<BotProcess*> bots{&stack.StartBot(options)};
  EXPECT_TRUE(bots[0]->WaitForEvent("room", {{"event", "created"}}, 60s)) << bots[0]->Describe();
  options.createRoom.clear();
  options.joinRoom = "PaidRounds";
  options.user = "payguest";
  ++options.seed;
  bots.push_back(&stack.StartBot(options));
  return bots;
}

// Waits until every bot has shown `rounds` end-of-round panels and reported each.
void WaitForReportedRounds(const std::vector<BotProcess*>& bots, int rounds, std::chrono::seconds timeout) {
  for (auto* bot : bots) {
    EXPECT_TRUE(bot->WaitForLog(
        [&](const std::vector<Json>&) {
          return Count(*bot, "end_round", Json::object()) >= rounds &&
                 Count(*bot, "backend", {{"call", "FinishGame"}}) >= rounds;
        },
        timeout))
        << bot->Describe();
  }
}

TEST(PlayRewardsProcesses, ABotPlayingThreeRoundsIsPaidThreeTimes) {
  PlayStack stack("paid-rounds");
  const auto bots = StartTwoBots(stack, 240);
  WaitForReportedRounds(bots, 3, 200s);
  for (auto* bot : bots) bot->Process().Kill();

  for (auto* bot : bots) {
    // Every report the backend answered pays one recorded round.
    const int reported = Count(*bot, "backend", {{"call", "FinishGame"}, {"ok", true}});
    EXPECT_GE(reported, 3) << bot->Describe();
    const auto rounds = WaitForRounds(
        stack, stack.PlayerId(bot->User()), [&](const Rounds& r) { return r.paid >= reported; }, 20s);
    EXPECT_EQ(rounds.paid, reported) << rounds.text;
    EXPECT_GE(rounds.recorded, rounds.paid) << rounds.text;
  }
}

// The room service dies after a round's end, before the backend has taken
// (or acknowledged) its record; started again on the same outbox it sends the
// record, and the reports the bots made meanwhile are paid exactly once.
class RoomServiceRestart : public ::testing::TestWithParam<RecordGate::Mode> {};

TEST_P(RoomServiceRestart, LosesNoPaymentAndDoublesNone) {
  PlayStack stack("roomd-restart");
  stack.Gate().Set(GetParam());
  const auto bots = StartTwoBots(stack, 180);
  WaitForReportedRounds(bots, 1, 120s);
  for (auto* bot : bots) bot->Process().Kill();
  stack.KillRoomd();
  stack.Gate().Set(RecordGate::Mode::Open);
  stack.StartRoomd();

  for (auto* bot : bots) {
    const auto rounds = WaitForRounds(
        stack, stack.PlayerId(bot->User()), [](const Rounds& r) { return r.paid >= 1; }, 30s);
    EXPECT_EQ(rounds.recorded, 1) << rounds.text;
    EXPECT_EQ(rounds.paid, 1) << rounds.text;
  }
  EXPECT_NE(RoomdLog(stack).find("event=play_records_sent"), std::string::npos) << RoomdLog(stack);
}

INSTANTIATE_TEST_SUITE_P(BeforeDelivery, RoomServiceRestart,
                         ::testing::Values(RecordGate::Mode::Closed, RecordGate::Mode::AnswerLost),
                         [](const ::testing::TestParamInfo<RecordGate::Mode>& tested) {
                           return tested.param == RecordGate::Mode::Closed ? std::string("RecordNotTaken")
                                                                           : std::string("AnswerLost");
                         });

// The backend is down when a round ends: the room service keeps trying, and
// once the backend is back the round is recorded, once.
TEST(PlayRewardsProcesses, RestartingTheBackendWhileTheRoomServiceRetriesLosesNothing) {
  PlayStack stack("backend-restart");
  const auto bots = StartTwoBots(stack, 180);
  for (auto* bot : bots) {
    ASSERT_TRUE(bot->WaitForEvent("round_state", {{"state", "StartRound"}}, 90s)) << bot->Describe();
  }
  stack.KillBackend();
  for (auto* bot : bots) ASSERT_TRUE(bot->WaitForEvent("end_round", Json::object(), 60s)) << bot->Describe();
  for (auto* bot : bots) bot->Process().Kill();
  std::this_thread::sleep_for(2s);  // a few failed sends
  EXPECT_NE(RoomdLog(stack).find("event=play_records_failed"), std::string::npos) << RoomdLog(stack);
  stack.StartBackend();

  for (auto* bot : bots) {
    const auto rounds = WaitForRounds(
        stack, stack.PlayerId(bot->User()), [](const Rounds& r) { return r.recorded >= 1; }, 60s);
    EXPECT_EQ(rounds.recorded, 1) << rounds.text;
  }
  const std::string log = RoomdLog(stack);
  EXPECT_LT(log.find("event=play_records_failed"), log.rfind("event=play_records_sent")) << log;
}

}  // namespace
}  // namespace tavro::play_test
