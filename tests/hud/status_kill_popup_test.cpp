/*
 * Kills a player in a simulated deathmatch and follows the victim's popup from its delayed
 * opening, through the countdown, to its closing at the respawn. The fixture advances the match,
 * and between the steps the test reads the widgets of the victim's device.
 */
#include <gtest/gtest.h>

#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/player_network_controller.h"
#include "game/match/spectator.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"
#include "tests/match/match_fixture.h"

namespace tavro::game::testing {
namespace {

TEST(KillPopup, NamesTheKillerCountsDownAndClosesAtTheRespawn) {
  MatchFixture match;
  match.Gather("R1", Room("DeathMatch", "Arena"), {"A", "B"});
  ASSERT_TRUE(match.RunUntil([&] { return match.State("B") == RoundState::StartRound; }, 30));
  match.RunFor(1);
  // The cast drops any fraction. At least 2 is needed so that the count one second later, respawn
  // - 1, is still above zero.
  const int respawn = static_cast<int>(match.character("B")->Health()->RespawnTime());
  ASSERT_GE(respawn, 2);

  match.Kill("B", "A", "AK47");
  const engine::World& world = match.device("B").world();
  const auto text = [&](std::string_view field) { return engine::FindWidget<engine::Text>(world, field)->text(); };
  const engine::GameObject* panel = engine::FindWidget(world, "killer").gameObject()->parent();
  // Runs of 1.9 and 0.2 bracket the opening, about two seconds after the kill. The countdown shows
  // the full respawn time only from then on.
  match.RunFor(1.9);
  EXPECT_FALSE(panel->activeSelf());
  match.RunFor(0.2);
  ASSERT_TRUE(panel->activeSelf());
  EXPECT_EQ(text("killer"), match.DisplayName("A"));
  EXPECT_EQ(text("killerWeapon"), "Killed with <b>AK47</b>");
  EXPECT_EQ(text("timeBeforeRespawn"), std::to_string(respawn));
  match.RunFor(1.0);
  EXPECT_EQ(text("timeBeforeRespawn"), std::to_string(respawn - 1));
  match.On("B", [&] {
    const auto* target = match.controller("B")->Spectator()->Target();
    ASSERT_NE(target, nullptr);
    const auto* watched = target->gameObject().GetComponent<PlayerNetworkController>();
    ASSERT_NE(watched, nullptr);
    EXPECT_EQ(watched->OwnerActor(), match.actor("A")) << "the camera watches the killer";
  });

  // No time passes between this wait and the next check, so the character must already exist when
  // the panel closes.
  ASSERT_TRUE(match.RunUntil([&] { return !panel->activeSelf(); }, respawn + 1.0));
  EXPECT_NE(match.character("B"), nullptr);
}

}  // namespace
}  // namespace tavro::game::testing
