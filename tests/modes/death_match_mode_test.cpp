/*
 * Runs networked deathmatch and team deathmatch rounds on simulated devices over altered tunables,
 * so that bonuses come only when a test asks for them. A test gathers its players, waits for the
 * started round, acts on one device inside match.On and then lets simulated time pass until the
 * others have heard of it. The checks cover bonus weapons, spawn protection, weapon selection,
 * palette colours, team choice and round results. Many of them compare the owner's device with the
 * copies elsewhere, since the rules concern who may change a state and who gets to see it.
 */
#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/tavro/sim/sim_device.h"
#include "game/combat/weapon_manager.h"
#include "game/hud/custom_points_panel.h"
#include "game/hud/points_element.h"
#include "game/items/items_database.h"
#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/game_mode_registry.h"
#include "game/match/match_sub_controllers.h"
#include "game/match/network_view.h"
#include "game/match/own_player_properties.h"
#include "game/match/player_network_controller.h"
#include "game/match/player_properties.h"
#include "game/modes/death_match_hud.h"
#include "game/modes/death_match_mode.h"
#include "game/modes/mode_assets.h"
#include "game/modes/team_death_match_mode.h"
#include "match_fixture.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game::testing {
namespace {

using Name = WeaponData::Name;
using Props = PlayerPropertiesExtensions;

// The shipped tunables with a selection window that outlasts the
// before-round phase and no bonus unless a test names one.
std::shared_ptr<const ModeAssets> TestAssets(float selectionSeconds = 60.0f) {
  ModeAssets assets = *ShippedContent().Find<ModeAssets>();
  for (auto* tunables : {&*assets.deathMatch, &*assets.teamDeathMatch}) {
    tunables->timeToSelectWeapon = selectionSeconds;
    // With at least 10000 before the first bonus, none can start by itself within a test, and
    // SendBonus or a direct call is the only source.
    tunables->minTimeBeforeBonus = 10000;
    tunables->maxTimeBeforeBonus = 10001;
    // Short enough to wait out: the scoring test runs for this plus half a second, 5.5 s, and then
    // expects the bonus to be over.
    tunables->bonusTime = 5.0f;
  }
  return std::make_shared<const ModeAssets>(std::move(assets));
}

// A match whose deathmatch rules run over the test tunables.
class DeathMatchTest : public ::testing::Test {
 protected:
  explicit DeathMatchTest(std::shared_ptr<const ModeAssets> assets = TestAssets()) : match(QuickRounds()) {
    // Has to happen before Play, because the match builds its mode from these factories. Each
    // factory holds its own shared pointer, so the tunables live as long as the registry can still
    // create modes.
    match.RegisterModes([assets](GameModeRegistry& registry) {
      registry.Register(GameType::DeathMatch, [assets](std::shared_ptr<const GameSettings> settings) {
        // The explicit base pointer makes the lambda return unique_ptr<GameMode> rather than a
        // pointer to the concrete mode.
        return std::unique_ptr<GameMode>(std::make_unique<DeathMatchMode>(std::move(settings), assets));
      });
      registry.Register(GameType::TDM, [assets](std::shared_ptr<const GameSettings> settings) {
        return std::unique_ptr<GameMode>(std::make_unique<TeamDeathMatchMode>(std::move(settings), assets));
      });
    });
  }

  void Play(const std::vector<std::string>& names, const std::string& mode = "DeathMatch") {
    names_ = names;
    match.Gather("R1", Room(mode, "Arena"), names);
    // As in any void helper, a failed ASSERT leaves only Play, and the test body goes on.
    ASSERT_TRUE(match.RunUntilAllIn(names, RoundState::StartRound, 40)) << match.Dump(names.front());
    match.RunFor(0.5);
  }

  // Also used in the team deathmatch test below, so it relies on TeamDeathMatchMode deriving from
  // DeathMatchMode.
  DeathMatchMode& Mode(const std::string& name) {
    return *dynamic_cast<DeathMatchMode*>(match.controller(name)->GameMode());
  }
  WeaponManager& Weapons(const std::string& name) {
    return *match.character(name)->gameObject().GetComponent<WeaponManager>();
  }
  // Records are looked up in the named device's own database. A check that compares addresses,
  // such as the one on NewKnife, must therefore name the device whose mode it looks at.
  const WeaponData& Record(const std::string& device, Name name) {
    return *match.device(device).Find<ItemsDatabase>()->GetWeapon(name);
  }
  PlayerNetworkController& CopyOf(const std::string& viewer, const std::string& of) {
    for (PlayerNetworkController* character : match.controller(viewer)->Players()) {
      if (character->OwnerActor() == match.actor(of)) return *character;
    }
    throw std::runtime_error(viewer + " holds no copy of " + of);
  }
  // `sender` sends the bonus call to everyone.
  void SendBonus(const std::string& sender, int index) {
    // The index is a position in dmWeapons, not a weapon name, and it is sent unchecked so that
    // tests can also send ones outside the list.
    match.On(sender, [&] {
      match.controller(sender)->View().Rpc("PhotonSetupBonusWeapon", realtime::RpcTarget::All, {index});
    });
    match.RunFor(0.3);
  }
  // Several widgets share a name, and the index picks one of them, such as the third entry of a
  // weapon list with index 2. The press runs on the device's own turn and fails the test when the
  // button refuses it.
  void Press(const std::string& name, const std::string& widget, std::size_t index = 0) {
    match.On(name, [&] {
      auto* button = engine::FindWidget<engine::Button>(match.device(name).world(), widget, index);
      ASSERT_NE(button, nullptr) << widget << " " << index;
      EXPECT_TRUE(button->Press()) << widget << " " << index << " cannot be pressed";
    });
  }

  MatchFixture match;
  std::vector<std::string> names_;
};

TEST_F(DeathMatchTest, ABonusKillScoresTwiceTheWeaponsPointsUntilTheBonusEnds) {
  Play({"A", "B"});
  DeathMatchMode& mode = Mode("A");
  const WeaponData& ak47 = Record("A", Name::AK47);
  ASSERT_EQ(mode.Assets().dmWeapons.front(), Name::AK47);
  // Calls the kill directly instead of shooting, so that the score depends only on the weapon in
  // hand and on whether a bonus runs.
  const auto kill = [&] {
    match.On("A", [&] {
      Weapons("A").SelectWeapon(ak47);
      mode.KillPlayer(CopyOf("A", "B"));
    });
    match.RunFor(0.5);
  };

  // Index 0 is the AK47, the weapon the kill is made with, so this kill earns the doubled points.
  SendBonus("A", 0);
  ASSERT_TRUE(mode.NowBonus());
  kill();
  EXPECT_EQ(mode.PointsToGive(), 2 * ak47.points);
  // Read on B's device, which shows that A's score also reached the other player.
  EXPECT_EQ(match.PlayerInt("B", "A", Props::POINTS), 2 * ak47.points);

  match.RunFor(mode.Assets().bonusTime + 0.5);
  ASSERT_FALSE(mode.NowBonus());
  kill();
  EXPECT_EQ(mode.PointsToGive(), ak47.points);
  // Twice the points plus once the points makes three times. A weapon worth 10 would give 20, then
  // 10 more, 30 in all.
  EXPECT_EQ(match.PlayerInt("B", "A", Props::POINTS), 3 * ak47.points);
  // The bonus doubles the points but not the kill count.
  EXPECT_EQ(mode.KillsCount(), 2);
}

TEST_F(DeathMatchTest, BonusDrawsAlternateWithIndexZero) {
  Play({"A", "B"});
  DeathMatchMode& mode = Mode("A");
  const int count = static_cast<int>(mode.Assets().dmWeapons.size());
  for (int round = 0; round < 6; ++round) {
    int drawn = -1;
    match.On("A", [&] {
      // Even rounds set a bonus other than 0 and odd rounds set 0. With 8 weapons the rounds give
      // 1, 0, 3, 0, 5, 0. The added 1 keeps even rounds off index 0, and the remainder keeps them
      // below count. The method is called directly, so no message has to travel.
      mode.PhotonSetupBonusWeapon(round % 2 == 0 ? 1 + round % (count - 1) : 0);
      drawn = mode.GetRandomBonusWeapon();
    });
    // After a bonus on any other weapon the draw must be 0; after one on 0 it must be from 1 to
    // count - 1.
    if (round % 2 == 0) {
      EXPECT_EQ(drawn, 0) << "after a bonus on " << mode.LastBonusWeapon();
    } else {
      EXPECT_GT(drawn, 0);
      EXPECT_LT(drawn, count);
    }
  }
}

TEST_F(DeathMatchTest, TheBonusButtonGivesTheBonusWeaponAtOnceInTheWindowAndByRespawnAfterIt) {
  Play({"A", "B"});
  DeathMatchMode& mode = Mode("A");
  const auto buttonText = [&] { return mode.HUD()->BonusWeaponButtonText()->text(); };
  const auto holds = [&](Name name) { return Weapons("A").HaveWeapon(Record("A", name)); };
  // The indices sent below rely on this order in the shipped list, so a reordered list stops the
  // test here with a clear reason.
  ASSERT_EQ(mode.Assets().dmWeapons[1], Name::M4);
  ASSERT_EQ(mode.Assets().dmWeapons[3], Name::MP5);

  SendBonus("A", 1);
  // The spawn window is still open, so the button offers the weapon at once and no respawn is
  // needed.
  EXPECT_EQ(buttonText(), "SELECT");
  Press("A", "selectBonusWeaponButton");
  match.RunFor(0.2);
  EXPECT_TRUE(holds(Name::M4));
  EXPECT_EQ(buttonText(), "SELECT");

  // A short walk closes the window early. Assigning an empty HeldInput afterwards releases all
  // held controls.
  match.harness().Get("A").Input().move = {0.0f, 1.0f};
  match.RunFor(0.2);
  match.harness().Get("A").Input() = sim::HeldInput{};
  // The first bonus lasts five seconds and is still running, so this call replaces it with the
  // MP5.
  SendBonus("A", 3);
  EXPECT_EQ(buttonText(), "RESPAWN");
  // Counted before the press, so that exactly one new spawn can be put down to the button.
  const int spawns = match.CountEvents("A", "spawn", "team", 1);
  Press("A", "selectBonusWeaponButton");
  match.RunFor(0.3);
  EXPECT_EQ(match.CountEvents("A", "spawn", "team", 1), spawns + 1);
  EXPECT_TRUE(holds(Name::MP5));
  // The request must be used up by the respawn, or a later death would be taken for another bonus
  // respawn.
  EXPECT_FALSE(mode.IsBonusRespawn());
}

TEST_F(DeathMatchTest, OnlyTheMastersCallWithAListedWeaponStartsABonus) {
  Play({"A", "B"});
  // B is not the master, so its call must be ignored although the index is a listed one.
  SendBonus("B", 1);
  // The size is one past the last valid index, and -1 below is one before the first, so both ends
  // of the range are tried.
  SendBonus("A", static_cast<int>(Mode("A").Assets().dmWeapons.size()));
  SendBonus("A", -1);
  for (const char* name : {"A", "B"}) EXPECT_FALSE(Mode(name).NowBonus()) << "on " << name;

  // A valid call from the master goes through on both devices, which shows that the earlier ones
  // were refused rather than lost on the way.
  SendBonus("A", 2);
  for (const char* name : {"A", "B"}) {
    EXPECT_TRUE(Mode(name).NowBonus()) << "on " << name;
    EXPECT_EQ(Mode(name).LastBonusWeapon(), 2) << "on " << name;
  }
}

TEST_F(DeathMatchTest, MovingOrFiringEndsTheSpawnProtectionAtOnce) {
  Play({"A", "B", "C"});
  // A damages each of the others, who are both still in their window.
  const auto hit = [&](const std::string& victim) {
    // The damage is dealt on A's copy, but the health is read on the victim's own device, so the
    // result includes the trip between them.
    match.On("A", [&] { CopyOf("A", victim).Health()->TotalDamage(10, "AK47"); });
    match.RunFor(0.5);
    return match.character(victim)->Health()->HP();
  };
  for (const char* victim : {"B", "C"}) {
    EXPECT_TRUE(Mode(victim).CanShop());
    EXPECT_TRUE(CopyOf("A", victim).Health()->IsUnkillable());
    // Full health is 100, so the 10 damage left no trace. The same hit gives 90 once the window
    // has closed.
    EXPECT_EQ(hit(victim), 100) << victim << " was damaged while protected";
  }

  // One after the other, so that C's shots meet nobody unprotected.
  match.harness().Get("C").Input().fire = true;
  // Firing is tried with C and moving with B, so each way of ending the protection is proved by
  // itself.
  match.RunFor(0.2);
  match.harness().Get("C").Input() = sim::HeldInput{};
  match.harness().Get("B").Input().move = {0.0f, 1.0f};
  match.RunFor(0.2);
  match.harness().Get("B").Input() = sim::HeldInput{};
  match.RunFor(0.3);
  for (const char* victim : {"B", "C"}) {
    EXPECT_FALSE(Mode(victim).CanShop()) << victim;
    EXPECT_FALSE(CopyOf("A", victim).Health()->IsUnkillable()) << victim;
    EXPECT_EQ(hit(victim), 90) << victim << " took no damage after the window closed";
  }
}

TEST_F(DeathMatchTest, APlayerWhoJoinsSeesThatASpawnIsStillProtected) {
  Play({"A", "B"});
  // The protection was set before C existed, so C can know of it only if the state is passed on to
  // players who join later.
  ASSERT_TRUE(Mode("A").SpawnProtected());
  match.AddDevice("C");
  match.Join("C", "R1");
  // Three characters means that C has its own and a copy of both A and B.
  ASSERT_TRUE(match.RunUntil([&] { return match.InMatch("C") && match.controller("C")->Players().size() == 3; }, 20));
  match.RunFor(1.0);
  EXPECT_TRUE(CopyOf("C", "A").Health()->IsUnkillable());
}

TEST_F(DeathMatchTest, OnlyTheOwnerChangesWhetherItsCharacterCanBeDamaged) {
  Play({"A", "B", "C"});
  // Walking ends B's protection while C stands still and keeps its own, which gives one character
  // in each state to forge.
  match.harness().Get("B").Input().move = {0.0f, 1.0f};
  match.RunFor(0.2);
  match.harness().Get("B").Input() = sim::HeldInput{};
  match.RunFor(0.3);
  ASSERT_FALSE(CopyOf("C", "B").Health()->IsUnkillable());
  // A forges the protection of B and lifts C's.
  match.On("A", [&] {
    // A is the master but owns neither character, so even the master's word must not count here.
    CopyOf("A", "B").PhotonView()->Rpc("PhotonSetUnkillable", realtime::RpcTarget::All, {true});
    CopyOf("A", "C").PhotonView()->Rpc("PhotonSetUnkillable", realtime::RpcTarget::All, {false});
  });
  match.RunFor(0.3);
  // A is checked as well, because a call to All also names its sender as a receiver.
  for (const char* viewer : {"A", "B", "C"}) {
    EXPECT_FALSE(CopyOf(viewer, "B").Health()->IsUnkillable()) << viewer;
    EXPECT_TRUE(CopyOf(viewer, "C").Health()->IsUnkillable()) << viewer;
  }
}

TEST_F(DeathMatchTest, AcceptingASelectionGivesTheOwnKnifeAndTheChosenGunsAgainWhenRemembered) {
  Play({"A", "B"});
  Press("A", "selectWeaponButton");
  // Tabs: rifles, pistols, knives.
  Press("A", "weaponSelection", 1);
  Press("A", "weaponsCategoryList", 2);
  Press("A", "weaponSelection", 0);
  Press("A", "weaponsCategoryList", 1);
  Press("A", "weaponSelection", 2);
  Press("A", "weaponsCategoryList", 4);
  // The knife picked in the list is noted as the new one, yet the weapons handed out below contain
  // the Kabar. Accepting gives the chosen guns with the player's own knife.
  EXPECT_EQ(Mode("A").NewKnife(), &Record("A", Name::Butterfly));
  match.On("A", [&] {
    EXPECT_TRUE(engine::FindWidget<engine::Toggle>(match.device("A").world(), "rememberWeaponsToggle")->Press());
  });
  Press("A", "aceptSelectionButton");
  match.RunFor(0.3);

  const auto held = [&] {
    std::vector<Name> names;
    for (const Weapon* weapon : Weapons("A").Weapons()) names.push_back(weapon->data->weaponName);
    return names;
  };
  // The order is knife, pistol, rifle, although the rifle was picked first.
  const std::vector<Name> chosen{Name::Kabar, Name::Deagle, Name::M4};
  EXPECT_EQ(held(), chosen);

  // Remembered, the choice comes back with the next life.
  match.Kill("A");
  // Waits for the respawn, since only a new life shows whether the remembered choice is handed out
  // without another visit to the menu.
  ASSERT_TRUE(match.RunUntil([&] { return !match.character("A")->Health()->IsDead(); }, 15)) << match.Dump("A");
  match.RunFor(0.2);
  EXPECT_EQ(held(), chosen);
}

// The end-of-round panels a device opened.
class EndPanelRecorder : public MatchSubControllers {
 public:
  // Notes the winner and team of each call and opens nothing, so a test can check both what was
  // announced and that nothing was.
  void OpenEndPanel(const std::string& winer, int teamId) override { panels.emplace_back(winer, teamId); }
  std::vector<std::pair<std::string, int>> panels;
};

TEST_F(DeathMatchTest, NewcomersGetFreeColoursAndTheEarlierOfTiedPlayersWins) {
  Play({"A", "B", "C"});
  auto recorder = std::make_unique<EndPanelRecorder>();
  // The reference is taken before the pointer is moved away. The recorder then belongs to device A
  // and stays valid while that device keeps it.
  EndPanelRecorder& panels = *recorder;
  match.device("A").Remove<MatchSubControllers>();
  match.device("A").Set<MatchSubControllers>(std::move(recorder));

  // The master hands every newcomer a palette colour nobody else holds.
  const int colors = static_cast<int>(Mode("A").Assets().colors.size());
  const int colorB = match.PlayerInt("A", "B", Props::COLOR_ID);
  const int colorC = match.PlayerInt("A", "C", Props::COLOR_ID);
  EXPECT_NE(colorB, colorC);
  for (const int color : {colorB, colorC}) {
    EXPECT_GT(color, 0) << "the master keeps colour 0";
    EXPECT_LT(color, colors);
  }

  // The points list tints each row with its player's palette colour.
  match.RunFor(1.5);
  // Sets that keep duplicates compare the colours without regard to row order, yet still notice a
  // colour shown twice. The colours are stored as arrays because glm vectors have no ordering.
  std::multiset<std::array<float, 4>> expected;
  std::multiset<std::array<float, 4>> shown;
  for (const char* name : {"A", "B", "C"}) {
    const glm::vec4 color =
        Mode("A").Assets().colors[static_cast<std::size_t>(match.PlayerInt("A", name, Props::COLOR_ID))];
    expected.insert({color.r, color.g, color.b, color.a});
  }
  for (const auto& row : Mode("A").HUD()->Points()->points) {
    if (!row || !row->gameObject().activeSelf()) continue;
    const glm::vec4 color = row->background->color();
    shown.insert({color.r, color.g, color.b, color.a});
  }
  EXPECT_EQ(shown, expected);

  // Nobody has scored yet, so finishing the round names no winner and opens no panel.
  match.On("A", [&] { Mode("A").FinishRound(); });
  EXPECT_TRUE(panels.panels.empty());

  for (const char* name : {"B", "C"}) {
    // Each player writes its own score on its own device. Both get 12, which creates the tie.
    match.On(name, [&] { match.controller(name)->OwnProperties().Write(Props::POINTS, std::int32_t{12}); });
  }
  match.RunFor(0.5);
  match.On("A", [&] { Mode("A").FinishRound(); });
  // The list holds one entry only, so the finish without scores added nothing and the tie produced
  // one winner: B, who was gathered before C.
  EXPECT_EQ(panels.panels, (std::vector<std::pair<std::string, int>>{{match.DisplayName("B"), 0}}));
}

TEST_F(DeathMatchTest, ALateTeamDeathmatchJoinerGoesToTheSmallerTeam) {
  const std::vector<std::string> first{"A", "B", "C", "D", "E"};
  Play(first, "TDM");
  // Five players split three to two, so a sixth must go to team 2 to make it three each.
  ASSERT_EQ(match.InTeam("A", first, 1).size(), 3u);
  ASSERT_EQ(match.InTeam("A", first, 2).size(), 2u);

  match.AddDevice("F");
  match.Join("F", "R1");
  // The team number stays 0 until one is assigned, so this waits for the choice itself and not
  // merely for the join.
  ASSERT_TRUE(match.RunUntil([&] { return match.PlayerInt("A", "F", Props::TEAM_ID) != 0; }, 20)) << match.Dump("F");
  EXPECT_EQ(match.PlayerInt("A", "F", Props::TEAM_ID), 2);
  EXPECT_TRUE(match.Saw("F", "spawn", {{"team", 2}})) << match.Dump("F");
}

TEST_F(DeathMatchTest, TheBestPlayersTeamWinsTheTeamDeathmatchRoundTogether) {
  const std::vector<std::string> names{"A", "B", "C", "D"};
  Play(names, "TDM");
  const std::vector<std::string> first = match.InTeam("A", names, 1);
  const std::vector<std::string> second = match.InTeam("A", names, 2);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  // A single member of team 2 holds all the points, yet the whole team is expected to get the
  // winner's reward.
  match.On(second[0], [&] { match.controller(second[0])->OwnProperties().Write(Props::POINTS, std::int32_t{25}); });
  match.RunFor(0.5);
  // Every device ends the round for itself, because each works out the reward of its own player.
  for (const auto& name : names) match.On(name, [&] { Mode(name).FinishRound(); });
  match.RunFor(0.5);
  for (const auto& name : names) {
    const bool winner = std::find(second.begin(), second.end(), name) != second.end();
    EXPECT_TRUE(match.Saw(name, "end_round", {{"reward", winner ? "+100 xp    +10 sc" : "+35 xp    +5 sc"}}))
        << name << match.Dump(name);
  }
}

}  // namespace
}  // namespace tavro::game::testing
