/*
 * Plays short simulated matches and checks what devices do around a round: leaving a room whose
 * mode has no rules, learning roles after a late join, chat between the living and the dead, and
 * pausing the app. Each match test builds its own MatchFixture, steps it until a condition holds
 * or time runs out, then compares the devices' state and event logs. Checks are often made from
 * another device's view, because what reaches the others is the behaviour under test.
 */
#include <gtest/gtest.h>

#include "game/lobby/ads_manager.h"
#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/player_network_controller.h"
#include "game/match/timer_controller.h"
#include "game/modes/murder_mode.h"
#include "match_fixture.h"
#include "platform/engine/game_object.h"

namespace tavro::game::testing {
namespace {

TEST(Timer, FloatToTimeShowsWholeMinutesAndSeconds) {
  // Fractions are cut off, not rounded: 75.9 gives one minute and 15 seconds, and 59.99 stays at
  // 00:59 instead of becoming 01:00.
  const std::vector<std::pair<float, std::string>> cases = {{75.9f, "01:15"}, {9.0f, "00:09"},   {600.0f, "10:00"},
                                                            {0.0f, "00:00"},  {59.99f, "00:59"}, {3599.0f, "59:59"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(TimerController::FloatToTime(seconds), text) << seconds;
}

TEST(MatchLife, RoomWithoutARuleObjectSendsTheDeviceBackToTheLauncher) {
  MatchFixture match;
  match.AddDevice("A");
  MatchRoomOptions room = Room("Slender", "House");  // a game type nobody configured
  match.Create("A", "R1", room);
  ASSERT_TRUE(match.RunUntil([&] { return match.device("A").ActiveSceneName() == "Launcher"; }, 3));
  match.RunFor(0.5);
  EXPECT_FALSE(match.client("A").InRoom());
  EXPECT_EQ(match.controller("A"), nullptr);
  const auto errors = match.Events("A", "error");
  // Exactly one error is expected, so reporting the same problem again while the device leaves
  // would fail here.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].fields["text"],
            "room \"R1\" plays the game mode \"Slender\", which has no rule object; leaving for the launcher");
}

TEST(MatchLife, NewcomerLearnsEveryRoleWithoutAnyoneChangingIt) {
  MatchFixture match;
  match.Gather("R1", Room("Murder", "House"), {"A", "B"});
  // C joins only after the round has started, when A and B already have their roles, so it has to
  // learn them from existing state.
  ASSERT_TRUE(match.RunUntil([&] { return match.State("A") == RoundState::StartRound; }, 30));
  match.RunFor(1);
  match.AddDevice("C");
  match.Join("C", "R1");
  ASSERT_TRUE(match.RunUntil([&] { return match.InMatch("C"); }, 5));
  match.RunFor(1);
  for (const std::string owner : {"A", "B"}) {
    const PlayerNetworkController* mine = match.character(owner);
    const PlayerNetworkController* seen = nullptr;
    for (auto* character : match.controller("C")->Players()) {
      // The owner's actor number links C's copy of a character to the device that controls it.
      if (character->OwnerActor() == match.actor(owner)) seen = character;
    }
    ASSERT_NE(seen, nullptr) << owner;
    ASSERT_NE(seen->Role(), nullptr) << owner;
    EXPECT_EQ(seen->Role()->name, mine->Role()->name) << owner;
    // C's copy must show the full health of the owner's role, since this test hurts nobody.
    EXPECT_EQ(seen->Health()->HP(), mine->Role()->health) << owner;
    EXPECT_EQ(seen->gameObject().name(), match.DisplayName(owner));
    EXPECT_EQ(seen->gameObject().tag(), "Remote");
  }
  EXPECT_EQ(match.character("C")->gameObject().tag(), "Player");
  // Nobody's own copy ever receives its own role call.
  for (const std::string name : {"A", "B", "C"}) {
    for (const auto& event : match.Events(name)) {
      if (event.ev == "rpc" && event.fields["method"] == "PhotonSetupPlayer") {
        EXPECT_NE(event.fields["from"], match.actor(name)) << name;
      }
    }
  }
}

TEST(MatchLife, DeadPlayersChatOnlyAmongThemselves) {
  MatchFixture match;
  match.Gather("R1", Room("Murder", "House"), {"A", "B", "C"});
  ASSERT_TRUE(match.RunUntil([&] { return match.State("A") == RoundState::StartRound; }, 30));
  match.RunFor(1);
  // Two innocents die, one of them the master, so the round goes on.
  const std::vector<std::string> innocents = match.InTeam("A", {"A", "B", "C"}, 1);
  // Three players give two in team 1. Killing one leaves a living innocent beside the murderer, so
  // neither side is wiped out.
  ASSERT_EQ(innocents.size(), 2u);
  const std::string dead = innocents[0];
  const std::string listener = innocents[1];
  match.Kill(dead);
  match.RunFor(0.5);
  match.On(dead, [&] { match.controller(dead)->SendChat("boo"); });
  match.On(listener, [&] { match.controller(listener)->SendChat("hello"); });
  match.RunFor(0.5);
  // A dead player's line carries the real display name behind a *DEAD* prefix, in white. The
  // listener is alive and must not receive it, while the sender sees its own.
  const nlohmann::json boo = {{"name", "*DEAD* " + match.DisplayName(dead)}, {"text", "boo"}, {"colour", "#FFFFFF"}};
  EXPECT_FALSE(match.Saw(listener, "chat", boo));
  EXPECT_TRUE(match.Saw(dead, "chat", boo)) << match.Dump(dead);
  // A living player of a murder round speaks under its disguise.
  const auto* rules = dynamic_cast<const MurderMode*>(match.controller(listener)->GameMode());
  ASSERT_NE(rules, nullptr);
  std::string disguise;
  std::string disguiseColour;
  // The expected name and colour are worked out from the listener's own "SubName" and "ColorId"
  // properties through the mode's lookups, so the test does not depend on which disguise was
  // dealt.
  match.On(listener, [&] {
    disguise = rules->GetSubName(match.PlayerInt(listener, listener, "SubName"));
    disguiseColour = rules->GetFakeColorRGB(match.PlayerInt(listener, listener, "ColorId"));
  });
  const nlohmann::json hello = {{"name", disguise}, {"text", "hello"}, {"colour", disguiseColour}};
  // The rule works one way: the dead player also hears the living one.
  for (const std::string name : {"A", "B", "C"}) EXPECT_TRUE(match.Saw(name, "chat", hello)) << name;
}

TEST(MatchLife, PausingMasterHandsTheRoomOverAndLeaves) {
  MatchFixture match;
  match.Gather("R1", Room("Murder", "House"), {"A", "B", "C"});
  match.RunFor(1);
  match.On("A", [&] { match.device("A").SetApplicationPaused(true); });
  // B must become master before the test waits for A to leave, and each wait has its own limit of
  // two seconds.
  ASSERT_TRUE(match.RunUntil([&] { return match.client("B").IsMasterClient(); }, 2));
  ASSERT_TRUE(match.RunUntil([&] { return !match.client("A").InRoom(); }, 2));
  match.RunFor(1);
  EXPECT_EQ(match.device("A").ActiveSceneName(), "Launcher");
  EXPECT_TRUE(
      match.Saw("C", "status", {{"text", "<size=45><b>" + match.DisplayName("A") + "</b></size> disconnected"}}))
      << match.Dump("C");
  EXPECT_EQ(match.controller("C")->Players().size(), 2u);  // A's character went with it
}

TEST(MatchLife, PausingWhileAnInterstitialIsOnScreenStaysInTheRoom) {
  MatchFixture match;
  match.Gather("R1", Room("Murder", "House"), {"A", "B"});
  match.On("A", [] { AdsManager::Init(); });
  match.RunFor(1);
  match.On("A", [] { AdsManager::ShowInterstitialAd(); });
  match.RunFor(0.5);
  match.On("A", [&] {
    // A failed ASSERT inside a lambda returns from the lambda only. The pause would then be
    // skipped, but the checks below would still run.
    ASSERT_TRUE(AdsManager::IsWatchingAdd());
    match.device("A").SetApplicationPaused(true);
  });
  // Three seconds is longer than the two the previous test allows a paused device for leaving, so
  // a wrongful exit would show by now.
  match.RunFor(3);
  EXPECT_TRUE(match.client("A").InRoom()) << "the advert is still playing";
  EXPECT_TRUE(match.client("B").IsMasterClient()) << "the master role is handed over all the same";
}

}  // namespace
}  // namespace tavro::game::testing
