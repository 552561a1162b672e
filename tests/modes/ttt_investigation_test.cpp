/*
 * Plays TTT rounds on House with four players and checks what their devices show of each other:
 * traitor marks, names and health classes, the inspection of bodies, and dropped weapons. The
 * round tests begin with Play, which waits for the round and fills traitors and innocents; both
 * lists are empty before that. Actions run on the acting device through match.On, and RunFor lets
 * them reach the others before the checks. Two tests stand outside such a round: a table of health
 * class boundaries, and a Murder room that must lack the investigation component.
 */
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "game/combat/hit_box.h"
#include "game/combat/weapon_manager.h"
#include "game/match/character_custom_data.h"
#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/game_mode_registry.h"
#include "game/match/network_view.h"
#include "game/match/player_network_controller.h"
#include "game/modes/ttt_custom_script.h"
#include "match_fixture.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"

namespace tavro::game::testing {
namespace {

const std::vector<std::string> kInvestigators = {"A", "B", "C", "D"};

TEST(TTTHealthClass, BoundariesFollowTheRolesFullHealth) {
  struct Case {
    int health;
    int full;
    std::size_t expected;
  };
  // The bounds scale with full health. For 150, 150 / 1.05 = 142.86 puts 143 in class 0 and 142 in
  // class 1; 150 / 1.6 = 93.75 splits 94 from 93; a third is 50, which still belongs to class 2.
  const Case cases[] = {
      {100, 100, 0}, {96, 100, 0},  {95, 100, 1},  // 100 / 1.05 = 95.24
      {63, 100, 1},  {62, 100, 2},                 // 100 / 1.6 = 62.5
      {33, 100, 2},  {32, 100, 3},                 // a third in whole points: 33
      {0, 100, 3},   {143, 150, 0}, {142, 150, 1}, {94, 150, 1}, {93, 150, 2}, {50, 150, 2}, {49, 150, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharacterCustomData::HealthClass(c.health, c.full), c.expected) << c.health << " of " << c.full;
  }
}

// Two traitors among four, so that traitors have somebody to recognise.
class TwoTraitors : public GameMode {
 public:
  using GameMode::GameMode;
  // The count passed in is ignored, so a room of four gets two traitors and two innocents.
  int GetMaxOponentsCount(int) override { return 2; }
};

// Four players in an investigation round on House, every one playing its role.
class InvestigationRound : public ::testing::Test {
 protected:
  void Play(bool twoTraitors) {
    if (twoTraitors) {
      // Registered before Gather, so that the room is already played with the replaced mode.
      match.RegisterModes([](GameModeRegistry& registry) { registry.Register<TwoTraitors>(GameType::TTT); });
    }
    match.Gather("R1", Room("TTT", "House"), kInvestigators);
    ASSERT_TRUE(match.RunUntilAllIn(kInvestigators, RoundState::StartRound, 40));
    match.RunFor(3);
    // Whoever is not in team 2 lands among the innocents, even a player without a role, for whom
    // TeamOf gives 0. The tests therefore check the sizes of the lists they rely on.
    for (const std::string& name : kInvestigators) {
      (TeamOf(name) == 2 ? traitors : innocents).push_back(name);
    }
  }

  int TeamOf(const std::string& name) const {
    const PlayerNetworkController* character = match.character(name);
    return character != nullptr && character->Role() != nullptr ? character->Role()->teamId : 0;
  }

  // Devices have a component each, and instance() answers for the one that On is running. The
  // reference handed back is then used outside On as well, for reading its texts.
  TTTCustomScript& Script(const std::string& name) const {
    TTTCustomScript* script = nullptr;
    match.On(name, [&] { script = TTTCustomScript::instance(); });
    if (script == nullptr) throw std::runtime_error(name + " has no investigation component");
    return *script;
  }

  // Finds how one device shows another player. The two differ: the viewer's copy carries what has
  // reached that device, such as the death or the identified body.
  PlayerNetworkController& CopyOf(const std::string& viewer, const std::string& of) const {
    for (PlayerNetworkController* copy : match.controller(viewer)->Players()) {
      if (copy->OwnerActor() == match.actor(of)) return *copy;
    }
    throw std::runtime_error(viewer + " shows no character of " + of);
  }

  // Puts the viewer's character `distance` in front of the other's, looking at
  // it, from the side towards the middle of the house turned by `turn` degrees.
  void StandFacing(const std::string& name, const std::string& target, float distance, float turn = 0.0f) {
    match.On(name, [&] {
      const glm::vec3 body = CopyOf(name, target).transform().position();
      glm::vec3 towardsMiddle = glm::vec3(0.0f) - body;
      towardsMiddle.y = 0.0f;
      towardsMiddle = glm::length(towardsMiddle) > 0.01f ? glm::normalize(towardsMiddle) : glm::vec3(0, 0, 1);
      // Turns the direction about the vertical axis, keeping its length. With (1, 0, 0) and a turn
      // of 60 degrees it becomes (0.5, 0, 0.87). The yaw is computed afterwards, so the character
      // still looks at the body.
      const float radians = glm::radians(turn);
      towardsMiddle = glm::vec3(towardsMiddle.x * std::cos(radians) - towardsMiddle.z * std::sin(radians), 0.0f,
                                towardsMiddle.x * std::sin(radians) + towardsMiddle.z * std::cos(radians));
      const float yaw = glm::degrees(std::atan2(-towardsMiddle.x, -towardsMiddle.z));
      match.character(name)->SetPosition(body + towardsMiddle * distance, glm::vec3(0.0f, yaw, 0.0f));
    });
    match.RunFor(0.3);
  }

  // Turns the viewer's character to look straight up, at nothing.
  void LookAtSky(const std::string& name) {
    match.On(name, [&] {
      const glm::vec3 at = match.character(name)->transform().position();
      // The position is handed back unchanged, since SetPosition sets place and view together.
      match.character(name)->SetPosition(at, glm::vec3(-89.0f, 0.0f, 0.0f));
    });
    match.RunFor(0.3);
  }

  static std::string TextOf(const engine::Handle<engine::Text>& text) { return text ? text->text() : "<none>"; }
  static bool Shown(const engine::Handle<engine::Button>& button) {
    return button && button->gameObject().activeSelf();
  }

  // The killer's device shoots the victim's copy dead, the way a real kill
  // reaches every peer.
  void KillBy(const std::string& victim, const std::string& killer) {
    match.On(killer, [&] {
      const Weapon* weapon = match.character(killer)->gameObject().GetComponent<WeaponManager>()->CurrentWeapon();
      ASSERT_NE(weapon, nullptr) << killer << " holds no weapon";
      PlayerNetworkController& copy = CopyOf(killer, victim);
      HitBox* zone = copy.gameObject().GetComponentInChildren<HitBox>(true);
      ASSERT_NE(zone, nullptr);
      for (int shot = 0; shot < 100 && !copy.Health()->IsDead(); ++shot) {
        zone->ApplyDamage(static_cast<float>(weapon->data->firstPerson.damage), weapon->data->firstPerson.weaponName);
      }
    });
    match.RunFor(1.0);
    // The tests go on to look at the body from other devices, so the death has to have arrived at
    // all four, not just at the killer's.
    for (const std::string& name : kInvestigators) ASSERT_TRUE(CopyOf(name, victim).Health()->IsDead()) << name;
  }

  int FoundDeadLines(const std::string& name) {
    int count = 0;
    for (const auto& event : match.Events(name, "status")) {
      if (event.fields.value("text", "").find(" found dead ") != std::string::npos) ++count;
    }
    return count;
  }

  MatchFixture match;
  std::vector<std::string> traitors;
  std::vector<std::string> innocents;
};

TEST_F(InvestigationRound, OnlyTraitorsSeeTheMarksOfFellowTraitors) {
  Play(true);
  ASSERT_EQ(traitors.size(), 2u);
  for (const std::string& viewer : kInvestigators) {
    for (const std::string& other : kInvestigators) {
      if (other == viewer) continue;
      auto* data = CopyOf(viewer, other).gameObject().GetComponent<CharacterCustomData>();
      // The mark must exist on every copy, even where it stays hidden. Otherwise a missing mark
      // could pass for one that is switched off.
      ASSERT_TRUE(data != nullptr && data->traitorHighlighter);
      // Of the twelve pairs of viewer and other, two expect a visible mark: each traitor looking
      // at the other one.
      const bool expected = TeamOf(viewer) == 2 && TeamOf(other) == 2;
      EXPECT_EQ(data->traitorHighlighter->activeSelf(), expected) << viewer << " looking at " << other;
    }
  }
}

TEST_F(InvestigationRound, TheLookShowsNameAndHealthClassOfTheLivingAndTheBranchesOfABody) {
  Play(false);
  ASSERT_GE(innocents.size(), 3u);
  ASSERT_EQ(traitors.size(), 1u);
  const std::string viewer = innocents[0];
  const std::string other = innocents[1];
  TTTCustomScript& script = Script(viewer);
  // The name is taken from the viewer's copy, as this is the text the look should show for a
  // living player.
  const std::string otherName = CopyOf(viewer, other).gameObject().name();

  StandFacing(viewer, other, 2.0f);
  EXPECT_EQ(TextOf(script.otherPlayerName), otherName);
  EXPECT_EQ(TextOf(script.otherPlayerHealth), "<color=#3CB44B>Healthy</color>");
  EXPECT_FALSE(Shown(script.showDeadInfoButton));
  // Inspecting a living player announces nothing.
  match.On(viewer, [&] { script.ShowDeadBodyInfo(); });
  match.RunFor(0.5);
  EXPECT_FALSE(script.nowSearchBody);
  EXPECT_EQ(FoundDeadLines(viewer), 0);

  // By the table above, 50 of 100 is under 62.5 and over 33, which is class 2.
  match.On(other, [&] { match.character(other)->Health()->UpdateHP(50); });
  match.RunFor(0.5);
  EXPECT_EQ(TextOf(script.otherPlayerHealth), "<color=#F58231>Wounded</color>");

  LookAtSky(viewer);
  EXPECT_EQ(TextOf(script.otherPlayerName), "");
  EXPECT_EQ(TextOf(script.otherPlayerHealth), "");
  // Looking away has to drop the remembered player too, not just empty the two texts.
  EXPECT_FALSE(script.otherPlayer);

  KillBy(other, traitors[0]);
  // The viewer still looks at the sky, so it is turned to the body again before the texts are
  // read.
  StandFacing(viewer, other, 2.0f);
  EXPECT_TRUE(script.isOtherPlayerDead);
  // The body has not been identified yet, so its name is withheld. The literal must equal the
  // shown text letter for letter, spelling included.
  EXPECT_EQ(TextOf(script.otherPlayerName), "Unindentified body");
  EXPECT_EQ(TextOf(script.otherPlayerHealth), "");
  ASSERT_TRUE(Shown(script.showDeadInfoButton));

  match.On(viewer, [&] { ASSERT_TRUE(script.showDeadInfoButton->Press()); });
  match.RunFor(0.3);
  EXPECT_TRUE(script.nowSearchBody);
  EXPECT_TRUE(script.deadBodyInfoPanel->activeSelf());
  // The panel names the dead by the name the living player was shown under earlier.
  EXPECT_EQ(TextOf(script.deadName), "His name - " + otherName);
  EXPECT_EQ(TextOf(script.deadTeam), "He was - Innocent");
  // With the panel open the body's texts and the button give way to it.
  EXPECT_EQ(TextOf(script.otherPlayerName), "");
  EXPECT_FALSE(Shown(script.showDeadInfoButton));

  match.On(viewer, [&] { script.HideDeadBodyInfo(); });
  match.RunFor(0.3);
  // Closing the panel brings the look back, now with the name: the press has identified the body.
  EXPECT_EQ(TextOf(script.otherPlayerName), "Dead " + otherName);
  EXPECT_TRUE(Shown(script.showDeadInfoButton));
}

TEST_F(InvestigationRound, ABodyIsIdentifiedOnceForEverybody) {
  Play(false);
  ASSERT_GE(innocents.size(), 3u);
  ASSERT_EQ(traitors.size(), 1u);
  const std::string victim = innocents[0];
  const std::string first = innocents[1];
  const std::string second = innocents[2];
  KillBy(victim, traitors[0]);

  // Both find the body in the same moment and press at once.
  StandFacing(first, victim, 2.0f);
  // Both stand 2 units from the body. The turn of 60 degrees sets them 2 units apart, so the
  // second does not land on the first one's spot.
  StandFacing(second, victim, 2.0f, 60.0f);
  TTTCustomScript& firstScript = Script(first);
  TTTCustomScript& secondScript = Script(second);
  ASSERT_TRUE(Shown(firstScript.showDeadInfoButton));
  ASSERT_TRUE(Shown(secondScript.showDeadInfoButton));
  match.On(first, [&] { ASSERT_TRUE(firstScript.showDeadInfoButton->Press()); });
  // No match time runs between the presses, so the second finder acts before hearing of the first.
  // Two findings go out, and yet a single line may appear per player.
  match.On(second, [&] { ASSERT_TRUE(secondScript.showDeadInfoButton->Press()); });
  match.RunFor(1.0);

  const std::string body = CopyOf(first, victim).gameObject().name();
  for (const std::string& name : kInvestigators) {
    // Checked before the victim is skipped, so the dead player too must have read the line exactly
    // once.
    EXPECT_EQ(FoundDeadLines(name), 1) << match.Dump(name);
    if (name == victim) continue;
    const PlayerNetworkController& copy = CopyOf(name, victim);
    EXPECT_TRUE(copy.gameObject().GetComponent<CharacterCustomData>()->identifiedBody) << name;
  }
  // Whoever looks at the body afterwards reads its name.
  const std::string late = traitors[0];
  StandFacing(late, victim, 2.0f);
  EXPECT_EQ(TextOf(Script(late).otherPlayerName), "Dead " + body);
}

TEST_F(InvestigationRound, AFindingIsAnnouncedInTheSendersOwnName) {
  Play(false);
  ASSERT_EQ(traitors.size(), 1u);
  const std::string victim = innocents[0];
  const std::string sender = innocents[1];
  KillBy(victim, traitors[0]);
  // A peer claiming somebody else found the body is named as itself.
  match.On(sender, [&] {
    // Sent straight through the copy's network view, with the traitor's display name as argument.
    // The expected line still opens with the sender's own name.
    CopyOf(sender, victim)
        .PhotonView()
        ->Rpc(std::string(CharacterCustomData::kIdentifyBody), realtime::RpcTarget::All,
              {match.DisplayName(traitors[0])});
  });
  match.RunFor(0.5);
  const std::string line = match.DisplayName(sender) + " found dead " + CopyOf(sender, victim).gameObject().name();
  for (const std::string& name : kInvestigators)
    EXPECT_TRUE(match.Saw(name, "status", {{"text", line}})) << match.Dump(name);
}

TEST_F(InvestigationRound, OnlyTheMasterClearsTheDroppedWeapons) {
  Play(false);
  const std::string master = kInvestigators[0];
  const std::string other = kInvestigators[1];
  // The first player to be gathered is expected to be the master; if it were not, the roles of the
  // two senders below would be swapped.
  ASSERT_TRUE(match.client(master).IsMasterClient());
  // Sends from the view beside the investigation component and waits half a second, so the checks
  // after each call see its effect.
  const auto send = [&](const std::string& from, const std::string& method, realtime::RpcArgs args) {
    match.On(from, [&] {
      Script(from).gameObject().GetComponent<NetworkView>()->Rpc(method, realtime::RpcTarget::All, std::move(args));
    });
    match.RunFor(0.5);
  };
  send(other, "PhotonDropWeapon", {glm::vec3(0.0f, 1.0f, 0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f)});
  // True for exactly one weapon that exists and is active. Before the resets that means the drop
  // arrived once; afterwards a false shows that the weapon was put away.
  const auto lying = [&](const std::string& name) {
    const auto& weapons = Script(name).dropedWeapons;
    return weapons.size() == 1 && weapons[0] && weapons[0]->activeSelf();
  };
  for (const std::string& name : kInvestigators) EXPECT_TRUE(lying(name)) << name;

  // The same peer whose drop was accepted is refused here, so what counts for a reset is being the
  // master and not being in the room.
  send(other, "PhotonResetAllWeapons", {});
  for (const std::string& name : kInvestigators)
    EXPECT_TRUE(lying(name)) << name << " obeyed a player who is not the master";
  send(master, "PhotonResetAllWeapons", {});
  for (const std::string& name : kInvestigators) EXPECT_FALSE(lying(name)) << name;
}

TEST(InvestigationScenes, OnlyInvestigationRoomsCarryTheComponent) {
  MatchFixture match;
  match.Gather("M1", Room("Murder", "House"), {"A", "B"});
  // Being in the match is enough here: the component and the marks are looked for on the created
  // characters, so no round has to start.
  ASSERT_TRUE(match.RunUntil([&] { return match.InMatch("A") && match.InMatch("B"); }, 20));
  for (const std::string name : {"A", "B"}) {
    match.On(name, [&] { EXPECT_EQ(TTTCustomScript::instance(), nullptr) << name; });
    auto* data = match.character(name)->gameObject().GetComponent<CharacterCustomData>();
    // Murder characters carry the same custom data component, but its traitor mark has to be
    // absent, not merely hidden.
    EXPECT_FALSE(data->traitorHighlighter) << name;
  }
}

}  // namespace
}  // namespace tavro::game::testing
