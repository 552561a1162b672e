#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/match/game_controller.h"
#include "game/match/player_network_controller.h"
#include "match_fixture.h"

namespace tavro::game::testing {
namespace {

// Three guests of a chatting room on Plaza.
class ChattingRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    match.Gather("Chat", Room("JustChatting", "Plaza"), kGuests);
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
  for (const std::string& name : {"A", "B"}) {
    EXPECT_EQ(match.State(name), RoundState::None) << name;
    EXPECT_TRUE(match.Events(name, "round_state").empty()) << match.Dump(name);
    EXPECT_EQ(match.Events(name, "spawn").size(), 1u) << name;
  }
}

}  // namespace
}  // namespace tavro::game::testing
