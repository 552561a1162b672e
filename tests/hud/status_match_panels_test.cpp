/*
 * Plays short simulated matches and checks the panels and chat lines that each device ends up
 * showing: round results and their rewards, messages from dead players, and the offer to join a
 * running round. Actions run inside the fixture's On for the device concerned, time is then
 * advanced so that their effects can reach the others, and the widgets are read by name. Rewards
 * are also compared with the balances the backend reports, so the text and the payment must agree.
 */
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "game/account/backend.h"
#include "game/account/settings.h"
#include "game/hud/upper_case.h"
#include "game/match/game_controller.h"
#include "game/match/match_sub_controllers.h"
#include "game/match/player_properties.h"
#include "game/match/room_properties.h"
#include "platform/engine/device.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"
#include "tests/match/match_fixture.h"

namespace tavro::game::testing {
namespace {

using Props = PlayerPropertiesExtensions;

// A missing widget gives a readable placeholder instead of a null dereference, so the comparison
// fails with the widget's name in its message.
std::string TextOf(MatchFixture& match, const std::string& name, std::string_view widget) {
  const auto* text = engine::FindWidget<engine::Text>(match.device(name).world(), widget);
  return text != nullptr ? text->text() : "(no " + std::string(widget) + ")";
}

// The master writes every listed device's "TeamId".
void SetTeams(MatchFixture& match, const std::vector<std::pair<std::string, int>>& teams) {
  match.On("A", [&] {
    for (const auto& [name, team] : teams) {
      Props::SetTeam(*match.client("A").GetPlayer(match.actor(name)), team);
    }
  });
  // The new properties need time to reach the other devices before a panel is opened from them.
  match.RunFor(0.5);
}

// Opens the panel directly on each named device, without waiting for a round to end, so a test can
// choose the winner's name and team freely.
void OpenEndPanel(MatchFixture& match, const std::vector<std::string>& names, const std::string& winer, int teamId) {
  for (const auto& name : names) {
    match.On(name, [&] { match.controller(name)->SubControllers()->OpenEndPanel(winer, teamId); });
  }
}

TEST(EndRoundPanel, TeamTwoWinsAsOnePlayerOrAsATeam) {
  MatchFixture match(WaitingMurder());
  match.Gather("R1", Room("Murder", "House"), {"A", "B", "C"});
  match.RunFor(1);

  SetTeams(match, {{"A", 1}, {"B", 2}, {"C", 1}});
  OpenEndPanel(match, {"A"}, "Murderer", 2);
  EXPECT_EQ(TextOf(match, "A", "endRoundWiner"), "Murderer wins");

  // B is still in team 2 from the first call, so this makes two members and the wording changes
  // from "wins" to "won".
  SetTeams(match, {{"C", 2}});
  OpenEndPanel(match, {"A"}, "Murderer", 2);
  EXPECT_EQ(TextOf(match, "A", "endRoundWiner"), "Murderer won");

  OpenEndPanel(match, {"A"}, match.DisplayName("C"), 0);
  EXPECT_EQ(TextOf(match, "A", "endRoundWiner"), match.DisplayName("C") + " wins")
      << "a player's name is not translated";
}

// Reads the device's balances fresh from the backend.
std::pair<int, int> XpAndSc(MatchFixture& match, const std::string& name) {
  // Loading takes time to complete, so the balances are read only after a second has passed. The
  // getters take no device argument, which is why they too run inside On.
  match.On(name, [] { Backend::LoadInventory(); });
  match.RunFor(1);
  std::pair<int, int> balances;
  match.On(name, [&] { balances = {Backend::GetXP(), Backend::GetSC()}; });
  return balances;
}

TEST(EndRoundPanel, ASpectatorLosesAndEachResultIsPaidAsItsRewardLineSays) {
  MatchFixture match(WaitingMurder());
  match.Gather("R1", Room("Murder", "House"), {"A", "B"});
  match.RunFor(2);
  // A played for the innocents but watches now; B is still an innocent.
  SetTeams(match, {{"A", 0}, {"B", 1}});
  // Both balances must be read before the round end is written, or the payment could already be in
  // them and the difference would come out too small.
  const auto beforeA = XpAndSc(match, "A");
  const auto beforeB = XpAndSc(match, "B");

  // The backend pays a result only for a round end the room service saw the master write.
  match.On("A", [] { RoomPropertiesHandler::SetRoundState("EndRound"); });
  match.RunFor(1);
  OpenEndPanel(match, {"A", "B"}, "Innocents", 1);
  EXPECT_EQ(TextOf(match, "A", "endRoundStatus"), "DEFEAT");
  EXPECT_EQ(TextOf(match, "B", "endRoundStatus"), "VICTORY");

  for (const auto& [name, before] : {std::pair{"A", beforeA}, {"B", beforeB}}) {
    SCOPED_TRACE(name);
    const std::string reward = TextOf(match, name, "endRoundReward");
    std::smatch amounts;
    // The pattern demands exactly four spaces between the amounts. For "+35 xp    +5 sc" the
    // groups hold 35 and 5, which must equal the growth of the two balances.
    ASSERT_TRUE(std::regex_match(reward, amounts, std::regex(R"(\+(\d+) xp    \+(\d+) sc)"))) << reward;
    const auto after = XpAndSc(match, name);
    EXPECT_EQ(after.first - before.first, std::stoi(amounts[1])) << reward;
    EXPECT_EQ(after.second - before.second, std::stoi(amounts[2])) << reward;
  }
  // Fixed amounts complete the comparison above, which would also pass if the line and the payment
  // were wrong in the same way.
  EXPECT_EQ(TextOf(match, "A", "endRoundReward"), "+35 xp    +5 sc");
  EXPECT_EQ(TextOf(match, "B", "endRoundReward"), "+100 xp    +10 sc");
}

TEST(ChatRelay, ADeadSendersLineReachesOnlyTheDeadWithTheTranslatedMarker) {
  MatchFixture match;
  match.Gather("R1", Room("Murder", "House"), {"A", "B", "C"});
  ASSERT_TRUE(match.RunUntil([&] { return match.State("A") == RoundState::StartRound; }, 30));
  match.RunFor(1);
  // One of the three has another role, which leaves two innocents: one to die and send, the other
  // to stay alive and listen.
  const std::vector<std::string> innocents = match.InTeam("A", {"A", "B", "C"}, 1);
  ASSERT_EQ(innocents.size(), 2u);
  const std::string dead = innocents[0];
  const std::string listener = innocents[1];
  // Only the sender's language changes, and before the message is sent, so the marker is expected
  // in that language.
  match.On(dead, [] { Settings::SetLanguage(1); });
  match.Kill(dead);
  match.RunFor(0.5);
  match.On(dead, [&] {
    auto* input = engine::FindWidget<engine::InputField>(match.device(dead).world(), "chatInput");
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(input->Edit("boo") && input->Submit());
  });
  match.RunFor(0.5);
  const nlohmann::json boo = {{"name", "*МЁРТВ* " + match.DisplayName(dead)}, {"text", "boo"}};
  EXPECT_TRUE(match.Saw(dead, "chat", boo)) << match.Dump(dead);
  // The event is counted by its text alone, so the line would be found under whatever name it had
  // arrived.
  EXPECT_EQ(match.CountEvents(listener, "chat", "text", "boo"), 0);
  const engine::GameObject* line = engine::FindWidget(match.device(dead).world(), "chatParent").gameObject();
  ASSERT_NE(line, nullptr);
  ASSERT_GT(line->childCount(), 0u);
  EXPECT_EQ(line->GetChild(0).GetComponentInChildren<engine::Text>(true)->text(),
            "<size=47><b><color=#FFFFFF>*МЁРТВ* " + match.DisplayName(dead) + "</color></b></size> : boo");
}

TEST(JoinTeamPanel, OffersTheTeamInCapitalsOnlyWhereJoiningARunningRoundIsAllowed) {
  for (const auto& [mode, map, offered] : {std::tuple{"DeathMatch", "Arena", true}, {"Murder", "House", false}}) {
    SCOPED_TRACE(mode);
    MatchFixture match;
    match.Gather("R1", Room(mode, map), {"A", "B"});
    ASSERT_TRUE(match.RunUntil([&] { return match.State("A") == RoundState::StartRound; }, 30));
    match.AddDevice("C");
    // The language is set before joining, so the panel's text is already produced in it.
    match.On("C", [] { Settings::SetLanguage(1); });
    match.Join("C", "R1");
    ASSERT_TRUE(match.RunUntil([&] { return match.State("C") == RoundState::StartRound; }, 5));
    match.RunFor(1);
    const engine::World& world = match.device("C").world();
    // The lookup also finds widgets on a hidden panel. The Murder pass relies on this, since it
    // needs the widget to see that its parent is inactive.
    const engine::WidgetRef panel = engine::FindWidget(world, "joinTeamText");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel.gameObject()->parent()->activeSelf(), offered);
    if (!offered) continue;
    EXPECT_EQ(TextOf(match, "C", "joinTeamText"), "ИГРОКИ");

    // Taken before the press and handed to FirstEvent below, so that the search for the spawn
    // starts from this moment.
    const double pressed = match.Now();
    match.On("C", [&] { ASSERT_TRUE(engine::FindWidget<engine::Button>(world, "joinTeamButton")->Press()); });
    // No time has been advanced since the press, so the panel must close at once and not wait for
    // the spawn.
    EXPECT_FALSE(panel.gameObject()->parent()->activeSelf());
    ASSERT_TRUE(match.RunUntil([&] { return match.FirstEvent("C", "spawn", "team", 1, pressed).has_value(); }, 2));
  }
}

TEST(JoinTeamPanel, UpperCaseWorksLetterByLetterInEveryScript) {
  EXPECT_EQ(UpperCase("Red team"), "RED TEAM");
  EXPECT_EQ(UpperCase("Червоні"), "ЧЕРВОНІ");
  // The dotless letter takes two bytes in UTF-8 and its capital one, so ten bytes become seven:
  // the result cannot be written over the input byte for byte.
  EXPECT_EQ(UpperCase("Kırmızı"), "KIRMIZI");
}

}  // namespace
}  // namespace tavro::game::testing
