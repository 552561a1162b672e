/*
 * Drives whole rounds through waiting, before-round, play and end, and checks when each change
 * happens, who causes it and what the other devices see. Most tests shorten the phases in the
 * content, wait for a state with ReachState, then let the timer run out, kill a character, or make
 * a player join or leave. The master's calls and the ROUND counter in the room table tie the
 * devices together, so checks often compare one device's view with another's. Event counts guard
 * against a round that ends or starts twice.
 */
#include <gtest/gtest.h>

#include "game/match/game_controller.h"
#include "game/match/player_network_controller.h"
#include "game/match/room_properties.h"
#include "game/match/spectator.h"
#include "game/match/timer_controller.h"
#include "match_fixture.h"

namespace tavro::game::testing {
namespace {

// Murder with short phases: 3 s before the round, 8 s of play, 3 s after.
sim::HarnessOptions QuickMurder(std::function<void(GameSettingsData&)> tweak = {}) {
  return MatchOptions([tweak](MatchContent& content) {
    for (auto& mode : content.modes) {
      if (mode.gameType != GameType::Murder) continue;
      mode.timeBeforeRound = 3;
      mode.roundTime = 8;
      mode.timeAfterRound = 3;
      // Runs after the short times are set, so a test can override them, as those with roundTime =
      // 60 do. An empty function is skipped, since calling it would throw.
      if (tweak) tweak(mode);
    }
  });
}

// Advances the simulation until the device shows the state, and gives false when the timeout
// passes first. The timeout has to cover the phases in between: with 3 s before the round, a wait
// for StartRound needs that plus joining and the start delay.
bool ReachState(MatchFixture& match, const std::string& name, RoundState state, double timeout) {
  return match.RunUntil([&] { return match.State(name) == state; }, timeout);
}

TEST(RoundFlow, MasterAloneWaitsAndASecondPlayerStartsTheBeforeRound) {
  MatchFixture match;
  match.Gather("R1", Room("Murder", "House"), {"A"});
  // Well beyond the 4 s that a second player's arrival takes to start the before-round, so a start
  // without one would show up.
  match.RunFor(10);
  EXPECT_EQ(match.State("A"), RoundState::WaitPlayer);
  EXPECT_EQ(match.CountEvents("A", "round_state", "state", "BeforeRound"), 0);

  match.AddDevice("B");
  match.Join("B", "R1");
  ASSERT_TRUE(ReachState(match, "A", RoundState::BeforeRound, 10));
  const auto announced = match.FirstEvent("A", "rpc", "method", "PhotonPlayerConnected");
  const auto before = match.FirstEvent("A", "round_state", "state", "BeforeRound");
  ASSERT_TRUE(announced && before);
  // The before-round begins 4 s after the connection is announced, not at the moment of joining.
  EXPECT_NEAR(*before - *announced, 4.0, 0.05);
  ASSERT_TRUE(ReachState(match, "B", RoundState::BeforeRound, 1));
}

TEST(RoundFlow, RoundCounterRisesAtEachBeforeRoundAndEachFinish) {
  MatchFixture match(QuickMurder());
  match.Gather("R1", Room("Murder", "House"), {"A", "B"});
  // The counter goes 0 to 1 at the first before-round, stays at 1 during play, becomes 2 at the
  // finish and 3 at the next before-round. A full round thus adds two.
  const std::vector<std::pair<RoundState, int>> expected = {{RoundState::BeforeRound, 1},
                                                            {RoundState::StartRound, 1},
                                                            {RoundState::EndRound, 2},
                                                            {RoundState::BeforeRound, 3}};
  for (const auto& [state, round] : expected) {
    ASSERT_TRUE(ReachState(match, "B", state, 15)) << EnumName(state);
    // The state and the counter reach B separately, so the counter gets half a second to arrive.
    // The pause is shorter than the shortest phase, 3 s, so the state is still the same.
    match.RunFor(0.5);
    EXPECT_EQ(match.RoomInt("B", RoomPropertiesHandler::ROUND), round) << "in " << EnumName(state);
    match.On("B", [&] { EXPECT_EQ(match.controller("B")->CurrentRound(), round); });
  }
}

TEST(RoundFlow, TimedOutRoundWithWinnerThreeGoesOnUntilACheckEndsIt) {
  MatchFixture match(QuickMurder([](GameSettingsData& mode) { mode.teamWinerIdWhenTimeEnded = 3; }));
  match.Gather("R1", Room("Murder", "House"), {"A", "B"});
  ASSERT_TRUE(ReachState(match, "A", RoundState::StartRound, 15));
  match.RunFor(12);  // the 8 s timer has run out
  EXPECT_EQ(match.State("A"), RoundState::StartRound);
  // The timer has stopped but the state is still StartRound, so from here only a check of the
  // players can end the round.
  EXPECT_FALSE(match.controller("A")->Timer()->IsActive());

  // The murderer dies: the check 5 s later ends the round for the innocents.
  const std::string murderer = match.PlayerInt("A", "A", "TeamId") == 2 ? "A" : "B";
  match.Kill(murderer);
  // The limit of 7 s leaves room for the check that comes 5 s after the death.
  ASSERT_TRUE(ReachState(match, "A", RoundState::EndRound, 7));
  match.RunFor(0.5);
  EXPECT_TRUE(match.Saw("B", "end_round", {{"headline", "Innocents won"}})) << match.Dump("B");
}

TEST(RoundFlow, TimeoutWinnerThatIsNoTeamOfTheModeEndsNothing) {
  // Records edited past the content check: two teams, yet the timer names team 2.
  MatchFixture match(QuickMurder([](GameSettingsData& mode) {
    // Leaves the teams with index 0 and 1, so the winner number 2 set next points past the list.
    mode.teams.resize(2);
    mode.teamWinerIdWhenTimeEnded = 2;
    // With the murderers' team gone, only one team plays; this rule has to be off or it could end
    // the round before the timer is tested.
    mode.endWhenOneTeamLeft = false;
  }));
  match.Gather("R1", Room("Murder", "House"), {"A", "B"});
  ASSERT_TRUE(ReachState(match, "A", RoundState::StartRound, 15));
  match.RunFor(12);  // the 8 s timer has run out
  EXPECT_EQ(match.State("A"), RoundState::StartRound);
  EXPECT_EQ(match.Events("A", "round_result").size(), 0u) << match.Dump("A");
}

TEST(RoundFlow, TwoEndConditionsInOneCheckEndTheRoundOnceForTheSecondTeam) {
  // A long round keeps the timer out of the test, so that only the checks after the deaths can end
  // it.
  MatchFixture match(QuickMurder([](GameSettingsData& mode) { mode.roundTime = 60; }));
  match.Gather("R1", Room("Murder", "House"), {"A", "B"});
  ASSERT_TRUE(ReachState(match, "A", RoundState::StartRound, 15));
  match.RunFor(1);
  match.Kill("A");
  match.Kill("B");  // no innocent and no murderer left alive
  ASSERT_TRUE(ReachState(match, "A", RoundState::EndRound, 7));
  // Each death brings its own check. The first ends the round; the second must find it ended and
  // not send another finish, which the counts of 1 below confirm.
  match.RunFor(6);  // the second death's check comes too
  for (const std::string name : {"A", "B"}) {
    EXPECT_EQ(match.CountEvents(name, "rpc", "method", "PhotonFinishRound"), 1) << name;
    EXPECT_EQ(match.CountEvents(name, "round_result", "winner", "Murderer"), 1) << name;
    EXPECT_EQ(match.CountEvents(name, "round_result", "winner", "Innocents"), 0) << name;
  }
}

TEST(RoundFlow, NewMasterAfterTheMasterLeftEndsTheRoundByTheTimer) {
  MatchFixture match(MatchOptions([](MatchContent& content) {
    for (auto& mode : content.modes) {
      if (mode.gameType == GameType::DeathMatch) {
        mode.timeBeforeRound = 2;
        mode.roundTime = 10;
      }
    }
  }));
  match.Gather("R1", Room("DeathMatch", "Arena"), {"A", "B", "C"});
  ASSERT_TRUE(ReachState(match, "B", RoundState::StartRound, 15));
  // Play is under way when the master leaves, with about 8 of the 10 s left, so the new master has
  // to carry on a running timer.
  match.RunFor(2);
  match.On("A", [&] { match.controller("A")->LeaveServer(); });
  ASSERT_TRUE(match.RunUntil([&] { return match.client("B").IsMasterClient(); }, 2));

  ASSERT_TRUE(ReachState(match, "C", RoundState::EndRound, 10));
  const auto finish = match.FirstEvent("C", "rpc", "method", "PhotonFinishRound");
  ASSERT_TRUE(finish);
  // Walks through all finish calls C received: each must come from B, the new master, and none
  // from A.
  for (const auto& event : match.Events("C")) {
    if (event.ev == "rpc" && event.fields["method"] == "PhotonFinishRound") {
      EXPECT_EQ(event.fields["from"], match.actor("B"));
    }
  }
  // One for the before-round and one for the finish. A finish counted again after the change of
  // master would give 3.
  EXPECT_EQ(match.RoomInt("C", RoomPropertiesHandler::ROUND), 2) << match.Dump("C");
  ASSERT_TRUE(ReachState(match, "C", RoundState::BeforeRound, 15));
}

TEST(RoundFlow, LateJoinerSeesTheRemainingTimeLessTheNetworkDelay) {
  MatchFixture match(QuickMurder([](GameSettingsData& mode) { mode.roundTime = 60; }));
  match.Gather("R1", Room("Murder", "House"), {"A", "B"});
  ASSERT_TRUE(ReachState(match, "A", RoundState::StartRound, 15));
  TimerController& masterTimer = *match.controller("A")->Timer();
  // Brings the 60 s round to its half, so the joiner's time clearly differs from a timer started
  // afresh.
  ASSERT_TRUE(match.RunUntil([&] { return masterTimer.GetRoundTime() <= 30.0f; }, 40));

  match.AddDevice("C");
  match.Join("C", "R1");
  ASSERT_TRUE(match.RunUntil([&] { return match.InMatch("C") && match.controller("C")->Timer()->IsActive(); }, 5));
  const float seen = match.controller("C")->Timer()->GetRoundTime();
  const float master = masterTimer.GetRoundTime();
  // Joining itself takes time, so C must see less than the 30 s at which the wait ended, but not
  // more than 2 s less. A timer begun anew would show 60.
  EXPECT_LT(seen, 30.0f);
  EXPECT_GT(seen, 28.0f);
  EXPECT_NEAR(seen, master, 0.1f);  // both count down to the same server-clock moment
  EXPECT_NEAR(match.controller("C")->Timer()->FinishTimerPhoton(), masterTimer.FinishTimerPhoton(), 0.1f);
}

TEST(RoundFlow, NewcomerDuringTheEndOfRoundOnlySpectates) {
  // The end phase has to outlast the join, up to 5 s, and the 3 s run after it, or C would be
  // given a role in the next round.
  MatchFixture match(QuickMurder([](GameSettingsData& mode) { mode.timeAfterRound = 20; }));
  match.Gather("R1", Room("Murder", "House"), {"A", "B"});
  ASSERT_TRUE(ReachState(match, "A", RoundState::EndRound, 25));

  match.AddDevice("C");
  match.Join("C", "R1");
  ASSERT_TRUE(match.RunUntil([&] { return match.InMatch("C"); }, 5));
  match.RunFor(3);
  EXPECT_EQ(match.State("C"), RoundState::EndRound);
  EXPECT_EQ(match.CountEvents("C", "rpc", "method", "WhatToDoWhenConnected"), 1);
  // Neither team may have spawned C; the TeamId of 0 below says the same from the property side.
  EXPECT_FALSE(match.FirstEvent("C", "spawn", "team", 1) || match.FirstEvent("C", "spawn", "team", 2));
  EXPECT_FALSE(match.Saw("C", "join_team", {{"shown", true}}));
  EXPECT_EQ(match.PlayerInt("C", "C", "TeamId"), 0);
  ASSERT_NE(match.controller("C")->Spectator()->Target(), nullptr);
}

TEST(RoundFlow, NewcomerDuringPlayGetsTheJoinPanelExceptInTeamDeathmatch) {
  // Each case gives the mode, the map and whether the joiner should see the panel. A new fixture
  // per case keeps the events of one match out of the next.
  for (const auto& [mode, map, panel] : {std::tuple{"DeathMatch", "Arena", true}, {"TDM", "Arena", false}}) {
    SCOPED_TRACE(mode);
    MatchFixture match;
    match.Gather("R1", Room(mode, map), {"A", "B"});
    ASSERT_TRUE(ReachState(match, "A", RoundState::StartRound, 20));
    match.AddDevice("C");
    match.Join("C", "R1");
    ASSERT_TRUE(match.RunUntil([&] { return match.State("C") == RoundState::StartRound; }, 5));
    match.RunFor(1);
    EXPECT_EQ(match.Saw("C", "join_team", {{"shown", true}}), panel);
  }
}

TEST(RoundFlow, LastOpponentLeavingReturnsToWaitingAndTheStoppedTimerStartsNothing) {
  MatchFixture match(QuickMurder([](GameSettingsData& mode) { mode.roundTime = 60; }));
  match.Gather("R1", Room("Murder", "House"), {"A", "B"});
  ASSERT_TRUE(ReachState(match, "A", RoundState::StartRound, 15));
  match.On("B", [&] { match.controller("B")->LeaveServer(); });
  ASSERT_TRUE(ReachState(match, "A", RoundState::WaitPlayer, 6));
  EXPECT_FALSE(match.controller("A")->Timer()->IsActive());
  // Long enough for a leftover delayed start to fire. The count of 1 below is the before-round
  // that opened the first round.
  match.RunFor(10);
  EXPECT_EQ(match.State("A"), RoundState::WaitPlayer);
  EXPECT_EQ(match.CountEvents("A", "round_state", "state", "BeforeRound"), 1);
  match.On("A", [&] { EXPECT_EQ(RoomPropertiesHandler::RoundState(), "WaitPlayer"); });
}

TEST(RoundFlow, RoundsUnderFivePercentLossKeepEveryDeviceInStep) {
  sim::HarnessOptions options = QuickMurder();
  options.link = {0.05, 0.02, 0.05};
  MatchFixture match(options);
  const std::vector<std::string> names = {"A", "B", "C"};
  match.Gather("R1", Room("Murder", "House"), names);
  // Two full rounds: waiting, then before-round, play and end twice.
  ASSERT_TRUE(match.RunUntil([&] { return match.RoomInt("A", RoomPropertiesHandler::ROUND) >= 4; }, 60));
  // The counter reaches 4 at the second finish, after 1, 2 and 3. One more second lets that change
  // reach the other devices despite the loss, and it stays inside the 3 s end phase.
  match.RunFor(1);
  for (const auto& name : names) {
    EXPECT_EQ(match.State(name), match.State("A")) << name;
    EXPECT_EQ(match.RoomInt(name, RoomPropertiesHandler::ROUND), match.RoomInt("A", RoomPropertiesHandler::ROUND));
    // Exactly two: a lost finish call would leave fewer, and one handled twice would leave more.
    EXPECT_EQ(match.CountEvents(name, "round_state", "state", "EndRound"), 2) << name;
    // Everyone plays the role the master's division gave it.
    const int team = match.PlayerInt("A", name, "TeamId");
    const Role* role = match.character(name)->Role();
    ASSERT_NE(role, nullptr);
    EXPECT_EQ(role->teamId, team) << name;
  }
  int murderers = 0;
  // Counted from B's view of the table, while the roles above were compared with A's, so both
  // devices have to agree on the division.
  for (const auto& name : names) murderers += match.PlayerInt("B", name, "TeamId") == 2 ? 1 : 0;
  EXPECT_EQ(murderers, 1);
}

}  // namespace
}  // namespace tavro::game::testing
