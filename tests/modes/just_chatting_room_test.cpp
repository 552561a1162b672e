/*
 * Plays a JustChatting room on Plaza with three guests and checks that it stays a place to walk
 * and talk. The fixture gathers the guests and waits until they are in the match; the tests then
 * let match time run with RunFor and read back the events, player values and positions that the
 * guests' devices hold.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "apps/tavro/sim/sim_device.h"
#include "game/match/game_controller.h"
#include "game/match/player_network_controller.h"
#include "match_fixture.h"
#include "platform/engine/transform.h"

namespace tavro::game::testing {
namespace {

// Three guests of a chatting room on Plaza.
class ChattingRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    match.Gather("Chat", Room("JustChatting", "Plaza"), kGuests);
    // A fatal failure here keeps the test body from running, so the tests use the guests'
    // characters without checking for them.
    ASSERT_TRUE(match.RunUntil(
        [&] {
          for (const std::string& name : kGuests) {
            if (!match.InMatch(name)) return false;
          }
          return true;
        },
        30));
  }

  const std::vector<std::string> kGuests = {"A", "B", "C"};
  MatchFixture match;
};

TEST_F(ChattingRoom, EveryGuestIsCreatedAtOnceInTheConfiguredTeamFreeToMove) {
  match.RunFor(1.0);
  for (const std::string& name : kGuests) {
    SCOPED_TRACE(name);
    const auto spawns = match.Events(name, "spawn");
    ASSERT_EQ(spawns.size(), 1u) << match.Dump(name);
    // The default of -1 makes a spawn event without a team fail.
    EXPECT_EQ(spawns[0].fields.value("team", -1), 1);
    EXPECT_EQ(spawns[0].fields.value("role", ""), "Chatter");
    EXPECT_TRUE(match.character(name)->CanControl());
    for (const std::string& other : kGuests) EXPECT_EQ(match.PlayerInt(name, other, "TeamId"), 1) << other;
  }
}

TEST_F(ChattingRoom, NoRoundStartsNotEvenWhenAGuestLeaves) {
  match.RunFor(10.0);
  match.On("C", [&] { match.controller("C")->LeaveServer(); });
  // The master's player checks after a departure would start a round.
  match.RunFor(10.0);
  for (const std::string name : {"A", "B"}) {
    EXPECT_EQ(match.State(name), RoundState::None) << name;
    EXPECT_TRUE(match.Events(name, "round_state").empty()) << match.Dump(name);
    // Still one spawn after the departure: nobody was created anew.
    EXPECT_EQ(match.Events(name, "spawn").size(), 1u) << name;
  }
}

TEST_F(ChattingRoom, BotGuestsWalkAboutAndEveryoneReadsTheirLines) {
  std::vector<glm::vec3> start;
  for (const std::string& name : kGuests) {
    // Pushed in the order of kGuests, because the check after the walk pairs start[i] with
    // kGuests[i].
    start.push_back(match.character(name)->transform().position());
    match.harness().Get(name).SetBot(true);
  }
  match.RunFor(40.0);
  for (std::size_t i = 0; i < kGuests.size(); ++i) {
    const std::string& name = kGuests[i];
    EXPECT_GT(glm::distance(match.character(name)->transform().position(), start[i]), 2.0f) << name << " stood still";
    // Every guest reads the lines of every other guest beyond its greeting.
    for (const std::string& speaker : kGuests) {
      // speaker also takes the value of name, so a guest must read its own lines too.
      EXPECT_GE(match.CountEvents(name, "chat", "name", match.DisplayName(speaker)), 2)
          << name << " reading " << speaker;
    }
  }
}

}  // namespace
}  // namespace tavro::game::testing
