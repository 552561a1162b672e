/*
 * Plays simulated matches with several named devices and checks what follows a character's death
 * or creation: change of team, respawn delay and place, the movement lock before a round, and the
 * repair of a stored role number. A test usually edits the mode's content, gathers devices in a
 * room, advances simulated time to a wanted round state, and then kills or recreates a character.
 * Outcomes are read from a device's event log and from player properties, which one device can
 * read about another. Property writes take time to spread, so a short run comes before most
 * property checks. Code that needs the context of one device runs inside On.
 */
#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/map_settings.h"
#include "game/match/player_network_controller.h"
#include "game/match/player_properties.h"
#include "match_fixture.h"
#include "platform/engine/transform.h"

namespace tavro::game::testing {
namespace {

// Both parameters are copied into the callback, so it does not depend on this call still being
// active when it runs. A game type that no mode has leaves the content as it was, without an
// error.
sim::HarnessOptions Edit(GameType type, std::function<void(GameSettingsData&)> edit) {
  return MatchOptions([type, edit](MatchContent& content) {
    for (auto& mode : content.modes) {
      if (mode.gameType == type) edit(mode);
    }
  });
}

glm::vec3 PositionOf(MatchFixture& match, const std::string& name) {
  return match.character(name)->transform().position();
}

// Hide and seek where a seeker who dies also has the change-team rule.
TEST(PlayerLife, ChangeTeamMovesAHiderToTheSeekersAndLeavesADeadSeekerDead) {
  MatchFixture match(Edit(GameType::HideAndSeek, [](GameSettingsData& mode) {
    mode.timeBeforeRound = 2;
    // Index 2 is the seekers' team, the same number the test later expects as the hider's new
    // TeamId.
    mode.teams[2].roles[0].whatDoAfterDie = WhatDoAfterDie::ChangeTeam;
  }));
  match.Gather("R1", Room("HideAndSeek", "Forest"), {"A", "B", "C"});
  ASSERT_TRUE(match.RunUntil([&] { return match.State("C") == RoundState::StartRound; }, 30));
  match.RunFor(1);
  // A non-master hider.
  const std::string hider = match.PlayerInt("A", "B", "TeamId") == 1 ? "B" : "C";
  // If B is no hider, C was taken unchecked; this stops the test when C is none either, as the
  // rest would then prove nothing.
  ASSERT_EQ(match.PlayerInt("A", hider, "TeamId"), 1);

  const glm::vec3 before = PositionOf(match, hider);
  const double firstDeath = match.Now();
  match.Kill(hider);
  // The lower time bound lies 0.02 s before the death, so that a spawn stamped at the very moment
  // of the kill still counts.
  const auto respawned = match.FirstEvent(hider, "spawn", "role", "Seeker", firstDeath - 0.02);
  ASSERT_TRUE(respawned) << match.Dump(hider);
  EXPECT_NEAR(*respawned, firstDeath, 0.05);                          // at once
  EXPECT_LT(glm::distance(PositionOf(match, hider), before), 0.05f);  // not moved
  match.RunFor(6);                                                    // past the check that follows the first death
  EXPECT_EQ(match.PlayerInt("A", hider, "TeamId"), 2);

  const int spawnsBefore = match.CountEvents(hider, "spawn", "team", 2);
  const double secondDeath = match.Now();
  match.Kill(hider);
  match.RunFor(6);
  // Compared with the count taken before the second death, not with zero, because the move to the
  // seekers has already logged a spawn.
  EXPECT_EQ(match.CountEvents(hider, "spawn", "team", 2), spawnsBefore);  // stays dead
  EXPECT_EQ(match.PlayerInt("A", hider, "TeamId"), 2);
  std::vector<double> checks;
  // Only calls sent by the dead seeker after its second death are collected. The 6 s run after the
  // first death keeps that death's own check out of the list, so one entry remains, due 5 s after
  // the kill.
  for (const auto& event : match.Events("A")) {
    if (event.t > secondDeath && event.ev == "rpc" && event.fields["method"] == "PhotonCheckPlayers" &&
        event.fields["from"] == match.actor(hider)) {
      checks.push_back(event.t - secondDeath);
    }
  }
  ASSERT_EQ(checks.size(), 1u) << match.Dump("A");
  EXPECT_NEAR(checks[0], 5.0, 0.15);
}

TEST(PlayerLife, RespawnComesTheDelayPlusTwoSecondsAfterDeathAtAPointOfTheRolesList) {
  MatchFixture match(Edit(GameType::DeathMatch, [](GameSettingsData& mode) { mode.timeBeforeRound = 2; }));
  match.Gather("R1", Room("DeathMatch", "Arena"), {"A", "B"});
  ASSERT_TRUE(match.RunUntil([&] { return match.State("B") == RoundState::StartRound; }, 30));
  match.RunFor(1);

  const double death = match.Now();
  match.Kill("B", "A", "AK47");
  match.RunFor(0.2);
  EXPECT_EQ(match.PlayerInt("B", "B", "TeamId"), 0);  // watching its own body meanwhile
  // The limit of 8 s must exceed the respawn time plus 2 s: a respawn time of 3 gives a spawn at 5
  // s, while one above 6 would end in a timeout here.
  ASSERT_TRUE(match.RunUntil([&] { return match.FirstEvent("B", "spawn", "role", "Fighter", death).has_value(); }, 8));
  const double spawned = *match.FirstEvent("B", "spawn", "role", "Fighter", death);
  const float respawnTime = match.character("B")->Health()->RespawnTime();
  EXPECT_NEAR(spawned - death, respawnTime + 2.0, 0.05);
  EXPECT_TRUE(match.Saw("B", "kill_popup",
                        {{"killer", match.DisplayName("A")},
                         {"weapon", "Killed with <b>AK47</b>"},
                         {"respawn", static_cast<int>(respawnTime)},
                         {"find_killer", true}}))
      << match.Dump("B");

  const int place = match.PlayerInt("B", "B", "Place");
  match.On("B", [&] {
    const auto& points = MapSettings::instance()->randomSpawnPoints;
    // Guards the index in the next line. A failed ASSERT leaves only this lambda, so the test
    // itself goes on.
    ASSERT_LT(place, static_cast<int>(points.size()));
    EXPECT_LT(glm::distance(PositionOf(match, "B"), points[static_cast<std::size_t>(place)].position), 0.05f);
  });
  match.RunFor(0.5);
  EXPECT_EQ(match.PlayerInt("B", "B", "TeamId"), 1);
}

TEST(PlayerLife, DeathWhileWaitingRecreatesThePlayerAtOnce) {
  MatchFixture match;
  match.Gather("R1", Room("Murder", "House"), {"A"});
  match.RunFor(2);
  const double death = match.Now();
  match.Kill("A");
  // No time is run between the kill and this lookup, so the new character has to exist by the time
  // Kill returns.
  const auto spawned = match.FirstEvent("A", "spawn", "team", 1, death - 0.01);
  ASSERT_TRUE(spawned);
  EXPECT_NEAR(*spawned, death, 0.02);
  EXPECT_FALSE(match.character("A")->Health()->IsDead());
}

TEST(PlayerLife, RoleThatWaitsForThePlayingPhaseCannotMoveBeforeIt) {
  MatchFixture match(Edit(GameType::HideAndSeek, [](GameSettingsData& mode) { mode.timeBeforeRound = 3; }));
  match.Gather("R1", Room("HideAndSeek", "Forest"), {"A", "B"});
  ASSERT_TRUE(match.RunUntil([&] { return match.State("B") == RoundState::BeforeRound; }, 30));
  // Half of the 3 s phase, so the round has not started when control is checked.
  match.RunFor(1.5);
  for (const std::string name : {"A", "B"}) {
    const bool seeker = match.PlayerInt(name, name, "TeamId") == 2;
    EXPECT_EQ(match.character(name)->CanControl(), !seeker) << name;
    if (seeker) {
      EXPECT_TRUE(match.Saw(name, "fade", {{"active", true}, {"status", "The hiders are hiding. Wait..."}}))
          << match.Dump(name);
    }
  }
  ASSERT_TRUE(match.RunUntil([&] { return match.State("B") == RoundState::StartRound; }, 5));
  match.RunFor(0.2);
  EXPECT_TRUE(match.character("A")->CanControl());
  EXPECT_TRUE(match.character("B")->CanControl());
}

TEST(PlayerLife, StoredRoleBeyondTheTeamIsReplacedByTheLastRoleAndWrittenBack) {
  MatchFixture match;
  match.Gather("R1", Room("Murder", "House"), {"A"});
  match.RunFor(1);
  match.On("A", [&] { PlayerPropertiesExtensions::SetRole(match.client("A").LocalPlayer(), 7); });
  // The stored role must have arrived before CreatePlayer is called, or the number 7 would not be
  // the one it meets.
  ASSERT_TRUE(match.RunUntil([&] { return match.PlayerInt("A", "A", "Role") == 7; }, 1));
  match.On("A", [&] { match.controller("A")->CreatePlayer(1, false, -1); });
  EXPECT_EQ(match.character("A")->Role()->name, "Bystander");  // team 1's last role
  match.RunFor(0.5);
  // Team 1's last role has index 1, which replaces the 7 in the property table.
  EXPECT_EQ(match.PlayerInt("A", "A", "Role"), 1);
}

}  // namespace
}  // namespace tavro::game::testing
