/*
 * Plays networked matches of the ten-step arms race on simulated devices and compares what the
 * devices end up with. A test gathers its players, waits until all of them are in the started
 * round, and then scores kills through one helper that shoots on the killer's own device. Results
 * are read from the mode, the held weapons, the HUD and the shared player properties, often on a
 * device other than the one that acted. Simulated time has to run between an action and its check,
 * because the other devices learn of it only by message.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "game/combat/weapon.h"
#include "game/combat/weapon_manager.h"
#include "game/hud/points_element.h"
#include "game/items/items_database.h"
#include "game/match/character_custom_data.h"
#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/player_network_controller.h"
#include "game/match/player_properties.h"
#include "game/modes/arms_race_hud.h"
#include "game/modes/arms_race_mode.h"
#include "game/modes/arms_race_points_panel.h"
#include "game/modes/mode_assets.h"
#include "match_fixture.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"

namespace tavro::game::testing {
namespace {

using Props = PlayerPropertiesExtensions;

// A match of the shipped arms race (a ladder of ten).
class ArmsRaceTest : public ::testing::Test {
 protected:
  ArmsRaceTest() : match(QuickRounds()) {}

  void Play(const std::vector<std::string>& names) {
    match.Gather("R1", Room("ArmsRace", "Arena"), names);
    // ASSERT macros return from the function they stand in, so the helper must be void and a
    // failure here ends the helper, not the calling test.
    ASSERT_TRUE(match.RunUntilAllIn(names, RoundState::StartRound, 40)) << match.Dump(names.front());
    // The extra half second lets what was sent at the round start arrive on the other devices
    // before a test reads anything.
    match.RunFor(0.5);
  }

  // Needs a device that is already in an arms race match, so call it after Play.
  ArmsRaceMode& Mode(const std::string& name) {
    return *dynamic_cast<ArmsRaceMode*>(match.controller(name)->GameMode());
  }
  // Every device keeps its own character object for each player, and the owner's actor number
  // links them. A missing copy throws, which the test framework reports as a failure of the
  // running test.
  PlayerNetworkController& CopyOf(const std::string& viewer, const std::string& of) {
    for (PlayerNetworkController* character : match.controller(viewer)->Players()) {
      if (character->OwnerActor() == match.actor(of)) return *character;
    }
    throw std::runtime_error(viewer + " holds no copy of " + of);
  }
  // Tests compare the full list, so a weapon left over from the step before fails them just as a
  // missing one does.
  std::vector<WeaponData::Name> Held(const std::string& name) {
    std::vector<WeaponData::Name> names;
    for (const Weapon* weapon : match.character(name)->gameObject().GetComponent<WeaponManager>()->Weapons()) {
      names.push_back(weapon->data->weaponName);
    }
    return names;
  }
  // Steps count from zero while the HUD counts from one: Step(0) is shown as "1 / 10" and Step(9)
  // as "10 / 10". The ladder is read from A's assets, so A must be in the match, and at() throws
  // for a step outside it.
  WeaponData::Name Step(int index) { return Mode("A").Assets().weapons.at(static_cast<std::size_t>(index)); }

  // `killer` shoots `victim` dead with the weapon in hand, hit after hit as
  // hard as that weapon can, once both are alive everywhere.
  void Frag(const std::string& killer, const std::string& victim) {
    // A dead player spectates in the team-0 role until its respawn.
    const auto playing = [](const PlayerNetworkController& character) {
      return character.Role() != nullptr && character.Role()->Team() != 0 && !character.Health()->IsDead();
    };
    // Four characters have to be in play: both players on their own devices and each one's copy on
    // the other's. Without the copies a shot could land on a character the killer's device still
    // holds as dead.
    const auto alive = [&] {
      return playing(*match.character(killer)) && playing(*match.character(victim)) &&
             playing(CopyOf(victim, killer)) && playing(CopyOf(killer, victim));
    };
    ASSERT_TRUE(match.RunUntil(alive, 10)) << killer << " or " << victim << " never came back";
    const Weapon* held = match.character(killer)->gameObject().GetComponent<WeaponManager>()->CurrentWeapon();
    ASSERT_NE(held, nullptr) << killer << " holds no weapon";
    const FirstPersonWeaponData& numbers = held->data->firstPerson;
    // A weapon of damage 30 that is no shotgun hits for 30 * 3 = 90. A shotgun of damage 10 with 8
    // fractions hits for 10 * 3 * 8 = 240.
    const int hit = numbers.damage * 3 * (numbers.gunType == GunType::SHOTGUN ? numbers.shotGun.fractions : 1);
    // The kill is the killer's once its own copy of the victim dies.
    const auto down = [&] { return CopyOf(killer, victim).Health()->IsDead(); };
    // Fires up to 50 times with at most 0.1 s between shots, about five seconds in all, and stops
    // as soon as the copy is dead so that no hit follows the kill.
    for (int shot = 0; shot < 50 && !down(); ++shot) {
      match.On(killer, [&] { CopyOf(killer, victim).Health()->TotalDamage(hit, numbers.weaponName); });
      match.RunUntil(down, 0.1);
    }
    ASSERT_TRUE(down()) << victim << " survived " << killer;
  }
  // The placeholder turns a missing text into a readable mismatch instead of a null dereference.
  std::string Text(engine::Text* text) { return text != nullptr ? text->text() : "<none>"; }
  bool Active(const engine::GameObject* object) { return object != nullptr && object->activeSelf(); }

  MatchFixture match;
};

// The finisher climbs the whole ladder on kills alone; its last kill makes
// the master end the round at once (not only at the next death check) with
// the finisher as winner, whether or not the finisher is the master (A).
class ArmsRaceFinish : public ArmsRaceTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ArmsRaceFinish, TheTenthKillWinsTheRoundForTheFinisher) {
  const std::string finisher = GetParam();
  Play({"A", "B", "C"});
  ArmsRaceMode& mode = Mode(finisher);
  ArmsRaceHUD& hud = *mode.HUD();
  ASSERT_EQ(mode.LadderSize(), 10);
  EXPECT_EQ(Held(finisher), std::vector{Step(0)});
  EXPECT_EQ(Text(hud.CurrentWeaponName()), NameOf(Step(0)));
  EXPECT_EQ(Text(hud.CurrentWeaponNumber()), "1 / 10");
  EXPECT_EQ(Text(hud.NextWeaponName()), NameOf(Step(1)));
  EXPECT_EQ(Text(hud.NextWeaponNumber()), "2 / 10");

  // The finisher must not be among its own victims, so the list depends on the parameter.
  const std::vector<std::string> victims =
      finisher == "A" ? std::vector<std::string>{"B", "C"} : std::vector<std::string>{"A", "C"};
  for (int kill = 1; kill <= 9; ++kill) {
    // Odd kills take victims[1] and even ones victims[0], which leaves the one just shot time to
    // respawn while the other is hunted.
    Frag(finisher, victims[static_cast<std::size_t>(kill % 2)]);
    // After kill k the zero-based step is k, so kill 9 leads to Step(9), the tenth and last
    // weapon.
    ASSERT_EQ(mode.CurrentWeaponNumber(), kill);
    ASSERT_EQ(Held(finisher), std::vector{Step(kill)});
  }
  EXPECT_TRUE(Active(hud.KillCroshair()));
  match.RunFor(mode.Assets().killCroshairDelay + 0.1);
  EXPECT_FALSE(Active(hud.KillCroshair()));
  EXPECT_EQ(Text(hud.CurrentWeaponNumber()), "10 / 10");
  EXPECT_TRUE(Active(hud.CurrentWeaponPanel()));
  EXPECT_FALSE(Active(hud.NextWeaponPanel())) << "the last weapon has no next one";
  // Nine kills reach the last weapon but must not end the round; that takes a kill with it.
  EXPECT_EQ(match.State("A"), RoundState::StartRound);

  // Marks the time before the last kill, so that the result found below is this round's and its
  // delay can be measured.
  const double before = match.Now();
  // This victim last died at kill 8, one kill earlier than the other. Any wait for its respawn
  // counts towards the two seconds allowed below.
  Frag(finisher, victims[0]);
  match.RunFor(0.5);
  for (const char* name : {"A", "B", "C"}) {
    EXPECT_EQ(match.State(name), RoundState::EndRound) << name;
    const auto result = match.FirstEvent(name, "round_result", "winner", match.DisplayName(finisher), before);
    ASSERT_TRUE(result.has_value()) << name << match.Dump(name);
    EXPECT_LT(*result - before, 2.0) << "the round waited for a later check";
    EXPECT_EQ(match.PlayerInt(name, finisher, Props::KILLS), 10) << name;
    EXPECT_FALSE(Mode(name).HUD()->PointsPanel()->IsShown()) << "the leaders list shows after the round on " << name;
  }
  EXPECT_EQ(Mode("C").GetCustomPlayerInfo(CopyOf("C", finisher)), "Points : 0 | Kills : <b>10</b> | Deaths : <b>0</b>");
  // The display stays on the last step after the winning kill, as there is no eleventh to show.
  EXPECT_EQ(Text(hud.CurrentWeaponNumber()), "10 / 10");

  // The next round starts everyone on the first step again.
  ASSERT_TRUE(match.RunUntil([&] { return match.State(finisher) == RoundState::BeforeRound; }, 20));
  match.RunFor(1.5);
  EXPECT_EQ(mode.CurrentWeaponNumber(), 0);
  EXPECT_EQ(Held(finisher), std::vector{Step(0)});
  EXPECT_EQ(Text(hud.CurrentWeaponNumber()), "1 / 10");
}

// One run has the master itself finish, the other has B finish, so that the news of the last kill
// must first reach the master.
INSTANTIATE_TEST_SUITE_P(MasterOrNot, ArmsRaceFinish, ::testing::Values("A", "B"));

TEST_F(ArmsRaceTest, ARespawnKeepsTheStepAndItsWeaponAndDeathsNeverStepBack) {
  Play({"A", "B"});
  for (int kill = 0; kill < 3; ++kill) Frag("A", "B");
  ASSERT_EQ(Mode("A").CurrentWeaponNumber(), 3);
  for (int death = 0; death < 2; ++death) {
    Frag("B", "A");
    // Only spawns in team 1 count, and the number is taken while A is dead, so one more means that
    // A really came back to play.
    const int spawns = match.CountEvents("A", "spawn", "team", 1);
    ASSERT_TRUE(match.RunUntil([&] { return match.CountEvents("A", "spawn", "team", 1) > spawns; }, 10))
        << match.Dump("A");
    match.RunFor(0.3);
    EXPECT_EQ(Mode("A").CurrentWeaponNumber(), 3) << "after death " << death + 1;
    EXPECT_EQ(Held("A"), std::vector{Step(3)}) << "after death " << death + 1;
    EXPECT_EQ(Text(Mode("A").HUD()->CurrentWeaponNumber()), "4 / 10");
  }
  // B's two kills of A moved it two steps, and its own three deaths before them cost it nothing.
  EXPECT_EQ(Mode("B").CurrentWeaponNumber(), 2);
  EXPECT_EQ(match.PlayerInt("B", "A", Props::DEATHS), 2);
}

// Every player wears the palette colour the master gave it, on every copy,
// and the leaders list ranks by kills on those colours.
TEST_F(ArmsRaceTest, LeadersAreRankedByKillsOnTheirPaletteColours) {
  Play({"A", "B", "C"});
  Frag("C", "A");
  Frag("B", "C");
  Frag("B", "A");
  // Gives the kills and the leaders list time to settle before the rows are read.
  match.RunFor(1.5);
  const auto& palette = Mode("A").Assets().colors;
  // Takes the colour number as A sees it and uses it as the reference for all three viewers.
  const auto colourOf = [&](const std::string& name) {
    return palette.at(static_cast<std::size_t>(match.PlayerInt("A", name, Props::COLOR_ID)));
  };
  EXPECT_NE(colourOf("B"), colourOf("C"));
  for (const char* viewer : {"A", "B", "C"}) {
    for (const char* of : {"A", "B", "C"}) {
      EXPECT_EQ(CopyOf(viewer, of).gameObject().GetComponent<CharacterCustomData>()->playerColor, colourOf(of))
          << of << " as " << viewer << " sees it";
    }
  }
  const ArmsRacePointsPanel& list = *Mode("A").HUD()->PointsPanel();
  ASSERT_TRUE(list.IsShown());
  std::vector<std::pair<int, glm::vec4>> rows;
  // The list may hold empty or hidden rows, and only those on show are compared.
  for (const auto& row : list.points) {
    if (row && row->gameObject().activeSelf()) rows.emplace_back(row->Count(), row->background->color());
  }
  // The order matters here: B with two kills, C with one, A with none, which is neither the order
  // of joining nor that of the first kill.
  const std::vector<std::pair<int, glm::vec4>> expected{{2, colourOf("B")}, {1, colourOf("C")}, {0, colourOf("A")}};
  EXPECT_EQ(rows, expected);
}

TEST_F(ArmsRaceTest, ThePanelsHideWhileTheRoomWaitsForPlayers) {
  Play({"A", "B"});
  ArmsRaceHUD& hud = *Mode("A").HUD();
  // Both panels must be seen open first, or finding them hidden later would prove nothing.
  ASSERT_TRUE(Active(hud.CurrentWeaponPanel()));
  ASSERT_TRUE(hud.PointsPanel()->IsShown());
  match.On("B", [&] { match.controller("B")->LeaveServer(); });
  ASSERT_TRUE(match.RunUntil([&] { return match.State("A") == RoundState::WaitPlayer; }, 20)) << match.Dump("A");
  match.RunFor(0.5);
  EXPECT_FALSE(Active(hud.CurrentWeaponPanel()));
  EXPECT_FALSE(Active(hud.NextWeaponPanel()));
  EXPECT_FALSE(hud.PointsPanel()->IsShown());
}

}  // namespace
}  // namespace tavro::game::testing
