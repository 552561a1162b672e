/*
 * Checks how players are divided into teams, roles and spawn places when a round starts. The tests
 * run a four-player match through MatchFixture, wait for the playing phase and read the result as
 * the last player's device sees it. One test swaps in a rule object with a chosen opponent count;
 * the others use Murder with its places numbered by team position or by a random draw. As the draw
 * decides who gets what, results are mostly compared as multisets.
 */
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/game_mode_registry.h"
#include "match_fixture.h"

namespace tavro::game::testing {
namespace {

const std::vector<std::string> kFour = {"A", "B", "C", "D"};

// A rule object whose division sends a fixed number of players to team 2.
int gOpponents = 0;
// The mode is registered by type, so the wanted count reaches it through the global instead of a
// constructor argument.
class FixedOpponentsMode : public GameMode {
 public:
  using GameMode::GameMode;
  int GetMaxOponentsCount(int /*playersCount*/) override { return gOpponents; }
};

// Murder's record under another game type, with two roles in team 2, played
// by FixedOpponentsMode.
sim::HarnessOptions FixedOpponents(int opponents) {
  gOpponents = opponents;
  return MatchOptions([](MatchContent& content) {
    GameSettingsData mode = *content.Mode(GameType::Murder);
    // Another game type lets the test register its own rule object for this record and leave
    // Murder's alone.
    mode.gameType = GameType::Slender;
    mode.timeBeforeRound = 2;
    mode.spawnNumber = SpawnPointNumber::Teams;
    // A copy of the team's first role, appended so that team 2 has role indexes 0 and 1 and the
    // cap on the last role can be seen there.
    Role follower = mode.teams[2].roles[0];
    follower.name = "Follower";
    mode.teams[2].roles.push_back(follower);
    content.modes.push_back(mode);
    content.mainSettings.gameModes.push_back(GameType::Slender);
  });
}

struct Division {
  std::vector<int> teams, roles, places;
};

// Team, role and place of every player as the last device sees them once the
// playing phase has started there.
Division DivideAndRead(MatchFixture& match, const MatchRoomOptions& room) {
  match.Gather("R1", room, kFour);
  // Reading on the last player's device, for all four names, shows values that have travelled
  // through the match and not just local ones.
  const std::string& viewer = kFour.back();
  EXPECT_TRUE(match.RunUntil([&] { return match.State(viewer) == RoundState::StartRound; }, 30));
  match.RunFor(0.5);
  Division division;
  for (const auto& name : kFour) {
    division.teams.push_back(match.PlayerInt(viewer, name, "TeamId"));
    division.roles.push_back(match.PlayerInt(viewer, name, "Role"));
    division.places.push_back(match.PlayerInt(viewer, name, "Place"));
  }
  return division;
}

// Forgets which player holds which value but keeps how often a value occurs.
std::multiset<int> Multi(const std::vector<int>& values) { return {values.begin(), values.end()}; }

TEST(Division, OpponentCountDecidesTeamsAndSurplusPlayersTakeTheLastRole) {
  struct Case {
    int opponents;
    std::multiset<int> teams, roles;
  };
  // Ten opponents exceed the four players, so all land in team 2, just as with four. Roles count
  // up inside a team and stop at the last one: four in one team get 0, 1, 1, 1. With one opponent,
  // the three in team 1 get 0, 1, 1 and the single one in team 2 gets 0.
  for (const Case& c : {Case{10, {2, 2, 2, 2}, {0, 1, 1, 1}}, Case{4, {2, 2, 2, 2}, {0, 1, 1, 1}},
                        Case{0, {1, 1, 1, 1}, {0, 1, 1, 1}}, Case{1, {1, 1, 1, 2}, {0, 0, 1, 1}}}) {
    SCOPED_TRACE("opponents " + std::to_string(c.opponents));
    MatchFixture match(FixedOpponents(c.opponents));
    match.RegisterModes([](GameModeRegistry& modes) { modes.Register<FixedOpponentsMode>(GameType::Slender); });
    const Division division = DivideAndRead(match, Room("Slender", "House"));
    EXPECT_EQ(Multi(division.teams), c.teams);
    EXPECT_EQ(Multi(division.roles), c.roles);
    EXPECT_EQ(Multi(division.places), (std::multiset<int>{0, 1, 2, 3}));
  }
}

TEST(Division, TeamsNumberingGivesEachPlayerItsPositionInDivisionOrder) {
  MatchFixture match(MatchOptions([](MatchContent& content) {
    for (auto& mode : content.modes) {
      if (mode.gameType == GameType::Murder) mode.spawnNumber = SpawnPointNumber::Teams;
    }
  }));
  const Division division = DivideAndRead(match, Room("Murder", "House"));
  for (std::size_t i = 0; i < kFour.size(); ++i) {
    // Position 0 is the murderer; positions 1.. are innocents with roles 0, 1, 1 (capped).
    if (division.teams[i] == 2) {
      EXPECT_EQ(division.places[i], 0);
      EXPECT_EQ(division.roles[i], 0);
    } else {
      EXPECT_EQ(division.teams[i], 1);
      EXPECT_GE(division.places[i], 1);
      EXPECT_EQ(division.roles[i], std::min(division.places[i] - 1, 1));
    }
  }
  // Places 0 to 3 each occur once, and team 1 was required to hold places from 1 up, so together
  // with the loop this proves exactly one murderer.
  EXPECT_EQ(Multi(division.places), (std::multiset<int>{0, 1, 2, 3}));
}

TEST(Division, AllRandomNumberingTakesThePlacesFromTheDrawnPermutation) {
  MatchFixture match;  // Murder numbers places AllRandom
  const Division division = DivideAndRead(match, Room("Murder", "House"));
  const std::vector<int>& drawn = match.controller("A")->RandomSpawnPoints();
  ASSERT_EQ(drawn.size(), 10u);
  EXPECT_EQ(std::set<int>(drawn.begin(), drawn.end()).size(), 10u);  // a permutation of 0..9
  // Ten numbers are drawn but four players use just the first four, one each. Which player
  // receives which of them is left open.
  EXPECT_EQ(Multi(division.places), Multi({drawn.begin(), drawn.begin() + 4}));
}

}  // namespace
}  // namespace tavro::game::testing
