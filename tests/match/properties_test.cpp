/*
 * Checks the property tables that a match keeps for the room and for each player, through the
 * handlers that read and write them. Calls are made inside On so that they act for one chosen
 * device, and the result is often read from another device to show that the write has spread.
 * Reads that follow a write therefore need a short run in between. Room writes take effect only
 * from the master client.
 */
#include <gtest/gtest.h>

#include "game/match/game_controller.h"
#include "game/match/player_properties.h"
#include "game/match/room_properties.h"
#include "match_fixture.h"

namespace tavro::game::testing {
namespace {

using Props = PlayerPropertiesExtensions;
using RoomProps = RoomPropertiesHandler;

MatchRoomOptions Murder() {
  MatchRoomOptions options;
  options.gameMode = "Murder";
  options.mapName = "House";
  return options;
}

TEST(Properties, RoomReadsDefaultOutsideTheTableAndNothingOutsideARoom) {
  MatchFixture match;
  match.AddDevice("A");
  match.On("A", [&] {
    // Being outside a room wins over the default: the 5 passed here is not returned.
    EXPECT_FALSE(RoomProps::GetRoomProperties(RoomProps::ROUND, std::int32_t{5}).has_value());  // not in a room
    EXPECT_FALSE(RoomProps::RoundState().has_value());
  });
  // Created directly through the client rather than the fixture's helper, so that the sub-mode key
  // is really absent and the default has to be used.
  realtime::RoomOptions bare;  // a room created without a sub-mode
  bare.properties["GameMode"] = std::string("Murder");
  bare.properties["MapName"] = std::string("House");
  ASSERT_TRUE(match.client("A").CreateRoom("Bare", bare));
  ASSERT_TRUE(match.RunUntil([&] { return match.client("A").InRoom(); }, 2));
  match.On("A", [&] {
    EXPECT_EQ(RoomProps::GameSubMode(), "Normal");
    EXPECT_EQ(RoomProps::GameMode(), "Murder");
    EXPECT_EQ(RoomProps::Round(), 0);
    RoomProps::SetRoomProperties(RoomProps::GAME_SUB_MODE, std::string("Easy"));
  });
  match.RunFor(0.2);
  match.On("A", [&] { EXPECT_EQ(RoomProps::GameSubMode(), "Easy"); });
}

TEST(Properties, OnlyTheMasterWritesTheRoomTable) {
  MatchFixture match;
  match.Gather("R1", Murder(), {"A", "B"});
  match.On("B", [&] { RoomProps::AddRound(); });
  match.RunFor(0.5);
  EXPECT_EQ(match.RoomInt("A", RoomProps::ROUND), 0);
  // The same call as B's, now from the master. It shows that B's was refused because of who made
  // it, not because AddRound does nothing.
  match.On("A", [&] { RoomProps::AddRound(); });
  match.RunFor(0.5);
  EXPECT_EQ(match.RoomInt("B", RoomProps::ROUND), 1);
}

TEST(Properties, CountersAddToTheKnownValueAndScoreResetClearsThem) {
  MatchFixture match;
  match.Gather("R1", Murder(), {"A", "B"});
  const auto& self = [&] { return match.client("B").LocalPlayer(); };
  match.On("B", [&] {
    Props::AddKill(self());
    Props::AddPoints(self(), 5);
  });
  // An add starts from the value the client knows, so the first must have arrived before the
  // second: 0 + 1, then 1 + 1 gives 2 kills, and 5 + 5 gives 10 points.
  match.RunFor(0.3);
  match.On("B", [&] {
    Props::AddKill(self());
    Props::AddPoints(self(), 5);
  });
  match.RunFor(0.3);
  EXPECT_EQ(match.PlayerInt("A", "B", "Kills"), 2);
  EXPECT_EQ(match.PlayerInt("A", "B", "Points"), 10);
  match.On("B", [&] { Props::ResetScore(self()); });
  match.RunFor(0.3);
  EXPECT_EQ(match.PlayerInt("A", "B", "Kills"), 0);
  EXPECT_EQ(match.PlayerInt("A", "B", "Points"), 0);
  EXPECT_GT(match.PlayerInt("A", "B", "Ping"), 0);  // the round trip, refreshed with the score
}

TEST(Properties, LeavingARoomStartsTheNextWithAFreshTable) {
  MatchFixture match;
  match.Gather("R1", Murder(), {"A", "B"});
  ASSERT_TRUE(match.RunUntil([&] { return match.State("B") == RoundState::StartRound; }, 30));
  match.On("B", [&] { Props::AddKill(match.client("B").LocalPlayer()); });
  match.RunFor(0.5);
  // Makes sure there is a value other than zero to clear; otherwise the checks after the second
  // join would pass for nothing.
  ASSERT_NE(match.PlayerInt("B", "B", "TeamId"), 0);

  match.On("B", [&] { match.controller("B")->LeaveServer(); });
  ASSERT_TRUE(match.RunUntil([&] { return !match.client("B").InRoom(); }, 2));
  match.RunFor(0.5);  // back in the launcher
  match.Create("B", "R2", Murder());
  ASSERT_TRUE(match.RunUntil([&] { return match.client("B").InRoom(); }, 2));
  const auto& table = match.client("B").LocalPlayer().properties;
  for (const char* key : {"TeamId", "Role", "Kills", "Deaths", "Points"}) {
    // The -1 stands for a missing key, so a key must be present and hold 0. An absent one fails.
    EXPECT_EQ(protocol::GetProperty<std::int32_t>(table, key).value_or(-1), 0) << key;
  }
  EXPECT_EQ(protocol::GetProperty<std::string>(table, "DisplayName"), match.DisplayName("B"));
}

}  // namespace
}  // namespace tavro::game::testing
