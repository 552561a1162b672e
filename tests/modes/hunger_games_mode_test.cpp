/*
 * Plays hunger-games rounds on several simulated devices and checks that the weapon boxes behave
 * alike on each: placing, opening, taking, swapping, late joining and refused calls. Start brings
 * the players into a round and Layout fixes which box lies where and what it holds; Give, Touch
 * and LookAt then arm a player or bring it to a box. Box changes travel as remote calls through a
 * controller's view, so the match has to run for a while before their effect can be read. Results
 * are read from each device's own box objects or from its "weapon_boxes" probe, with A's device as
 * the reference.
 */
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include "game/combat/weapon.h"
#include "game/combat/weapon_box_script.h"
#include "game/combat/weapon_manager.h"
#include "game/combat/weapon_script.h"
#include "game/match/game_controller.h"
#include "game/match/network_view.h"
#include "game/match/player_network_controller.h"
#include "game/match/state_probes.h"
#include "game/modes/hunger_games_hud.h"
#include "game/modes/hunger_games_mode.h"
#include "match_fixture.h"
#include "platform/engine/audio/audio_log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/movement/my_character.h"

namespace tavro::game::testing {
namespace {
namespace hunger_games_test {

using Name = WeaponData::Name;

// Indexes into the shipped box weapons.
constexpr int kAK47 = 0;
// These ids go into the box calls and are compared with currentWeaponId. Weapons in hand are named
// by WeaponData::Name instead, so the two must not be mixed.
constexpr int kM4 = 1;
constexpr int kGlock = 5;
constexpr int kUSP = 6;

// Throws instead of returning null, so that a room set up with another mode fails with the
// player's name in the message.
HungerGamesMode& Rules(const MatchFixture& match, const std::string& name) {
  auto* rules = dynamic_cast<HungerGamesMode*>(match.controller(name)->GameMode());
  if (rules == nullptr) throw std::runtime_error(name + " does not play the hunger-games rules");
  return *rules;
}

WeaponManager& Weapons(const MatchFixture& match, const std::string& name) {
  return *match.character(name)->gameObject().GetComponent<WeaponManager>();
}

// Keeps the order of the manager's list, so comparisons with the result check the order as well as
// the names.
std::vector<std::string> Held(const MatchFixture& match, const std::string& name) {
  std::vector<std::string> held;
  for (const Weapon* weapon : Weapons(match, name).Weapons()) held.emplace_back(NameOf(weapon->data->weaponName));
  return held;
}

// Null when the weapon is not held. Callers dereference the result directly, so they give the
// weapon or assert Held first.
WeaponScript* HeldScript(const MatchFixture& match, const std::string& name, Name weapon) {
  for (const Weapon* held : Weapons(match, name).Weapons()) {
    if (held->data->weaponName == weapon) return held->firstPersonWeapon.Get();
  }
  return nullptr;
}

// A device without the probe yields JSON null, whose size is 0, so the size checks fail cleanly
// instead of reading a missing value.
nlohmann::json BoxesOn(const MatchFixture& match, const std::string& name) {
  return StateProbes::Of(match.device(name)).Read("weapon_boxes").value_or(nlohmann::json());
}

bool Shown(const engine::Button* button) { return button != nullptr && button->gameObject().activeSelf(); }

// Players in a hunger-games round, past its start, all unarmed.
class HungerGamesRound : public ::testing::Test {
 protected:
  // Stores the names for ExpectAllSee, then waits until all of them are in StartRound. It has to
  // return void because ASSERT_TRUE leaves the function with a bare return.
  void Start(const std::string& map, const std::vector<std::string>& names) {
    players = names;
    match.Gather("R1", Room("HungerGames", map), names);
    ASSERT_TRUE(match.RunUntilAllIn(names, RoundState::StartRound, 40)) << match.Dump(names.front());
    match.RunFor(1.0);
  }

  // The master places every box again, box i on place i, the first ones
  // holding these weapons and the rest a rifle.
  void Layout(std::vector<int> weaponIds) {
    // Places and weapons must be lists of equal length, so the weapons are padded or cut to the
    // number of boxes A knows. With ten boxes, Layout({kGlock, kUSP}) sends places 0 to 9 and
    // weapons 5, 6 and eight zeros.
    std::vector<int> places;
    const std::size_t boxes = Rules(match, "A").WeaponBoxes().size();
    weaponIds.resize(boxes, kAK47);
    for (std::size_t i = 0; i < boxes; ++i) places.push_back(static_cast<int>(i));
    match.On("A", [&] {
      match.controller("A")->View().Rpc("PhotonSpawnBoxes", realtime::RpcTarget::All, {places, weaponIds});
    });
    match.RunFor(0.5);
  }

  // The id is an index into that device's own list and is not checked. Each device has its own box
  // object, which is why tests repeat a check for each name.
  WeaponBoxScript& BoxOf(const std::string& name, int id) { return *Rules(match, name).WeaponBoxes()[id]; }

  // A negative count keeps the rounds the weapon comes with, while 0 empties it. The wait comes
  // before the script is looked up, so that the added weapon is in hand by then.
  void Give(const std::string& name, Name weapon, int bullets = -1) {
    match.On(name, [&] { Weapons(match, name).AddWeapon(weapon); });
    match.RunFor(0.3);
    if (bullets >= 0) match.On(name, [&] { HeldScript(match, name, weapon)->SetBulletsCount(bullets); });
  }

  // Steps the character onto the box, then back where it stood.
  void Touch(const std::string& name, int id) {
    // Both positions are read before the first move, since the old one is needed for the way back.
    // The run between the two moves gives the contact time to happen; without it the character
    // would leave before the box could notice.
    const glm::vec3 box = BoxOf(name, id).transform().position();
    const glm::vec3 stood = match.character(name)->transform().position();
    match.On(name, [&] { match.character(name)->SetPosition(box + glm::vec3(0, 0.9f, 0), glm::vec3(0.0f)); });
    match.RunFor(0.5);
    match.On(name, [&] { match.character(name)->SetPosition(stood, glm::vec3(0.0f)); });
    match.RunFor(0.5);
  }

  // Stands two steps from the box on its first open side, looking down at
  // it; true once the look ray finds it.
  bool LookAt(const std::string& name, int id) {
    const glm::vec3 box = BoxOf(name, id).transform().position();
    for (const glm::vec3 side : {glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0), glm::vec3(0, 0, 1), glm::vec3(0, 0, -1)}) {
      match.On(name, [&] {
        PlayerNetworkController& player = *match.character(name);
        const glm::vec3 at = box + side * 2.0f + glm::vec3(0, 0.9f, 0);
        // Turns the player back toward the box: on side (1, 0, 0) atan2(-1, 0) gives -90 degrees,
        // which faces along negative x.
        const float yaw = glm::degrees(std::atan2(-side.x, -side.z));
        player.SetPosition(at, glm::vec3(0.0f, yaw, 0.0f));
        // Height difference between a point 1.6 above the character and one 0.35 above the box:
        // 0.9 + 1.6 - 0.35 = 2.15. Over a distance of 2 this makes a downward angle of about 47
        // degrees.
        const float drop = (at.y + 1.6f) - (box.y + 0.35f);
        player.Movement()->SetLookAngles(yaw, glm::degrees(std::atan2(drop, 2.0f)));
      });
      match.RunFor(0.3);
      // Compared by address with the box on the same device, so another box in sight does not
      // count. On success the player stays there, ready for a button press; otherwise the next
      // side is tried.
      if (Rules(match, name).WeaponToPickUp() == &BoxOf(name, id)) return true;
    }
    return false;
  }

  // Uses EXPECT, so each player that differs from A is reported. A device that joins later is
  // covered only after its name is added to players.
  void ExpectAllSee(const std::string& what) {
    for (const std::string& name : players) {
      EXPECT_EQ(BoxesOn(match, name), BoxesOn(match, "A")) << what << ": " << name << " sees the boxes otherwise";
    }
  }

  // GoogleTest builds a new fixture object for each test, so neither the match nor the player list
  // carries over.
  MatchFixture match{QuickRounds()};
  std::vector<std::string> players;
};

TEST_F(HungerGamesRound, EveryoneStartsUnarmedAmongDistinctlyPlacedBoxesAllSeeAlike) {
  Start("Forest", {"A", "B", "C"});
  for (const std::string& name : players) EXPECT_TRUE(Held(match, name).empty()) << name;
  const nlohmann::json boxes = BoxesOn(match, "A");
  ASSERT_EQ(boxes.size(), 10u);
  // The set drops repeated places, so it is as large as the box list only if no two boxes share
  // one.
  std::set<int> poses;
  for (const auto& box : boxes) {
    poses.insert(box["pose"].get<int>());
    EXPECT_FALSE(box["opened"].get<bool>());
  }
  EXPECT_EQ(poses.size(), boxes.size()) << "two boxes on one place";
  ExpectAllSee("after the placement");
}

TEST_F(HungerGamesRound, AMapWithFewerBoxPlacesGetsOneBoxPerPlaceForTheRestOfTheMatch) {
  Start("Quarry", {"A", "B"});
  EXPECT_EQ(Rules(match, "A").maxBoxesToSpawn, 8);
  ASSERT_EQ(BoxesOn(match, "B").size(), 8u);
  // Places the boxes a second time to show that the limit of 8 still holds after the first
  // placement.
  match.On("A", [&] { Rules(match, "A").SpawnBoxes(); });
  match.RunFor(0.5);
  EXPECT_EQ(Rules(match, "A").maxBoxesToSpawn, 8);
  std::set<int> poses;
  for (const auto& box : BoxesOn(match, "B")) poses.insert(box["pose"].get<int>());
  // Eight boxes on exactly the places 0 to 7 means that each place is used once.
  EXPECT_EQ(poses, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  ExpectAllSee("after the second placement");
}

TEST_F(HungerGamesRound, ATouchTakesTheWeaponForEmptyHandsAndOpensTheBoxOtherwise) {
  Start("Forest", {"A", "B", "C"});
  Layout({kGlock, kUSP});

  Touch("B", 0);
  EXPECT_EQ(Held(match, "B"), std::vector<std::string>{"Glock"});
  // Counted on C, a bystander, to show that a closed box taken by empty hands sends no separate
  // opening call.
  EXPECT_EQ(match.CountEvents("C", "rpc", "method", "PhotonDestroyBox"), 0) << "taken without opening first";
  for (const std::string& name : players) {
    EXPECT_TRUE(BoxOf(name, 0).isPickedUp) << name;
    EXPECT_FALSE(BoxOf(name, 0).pickUpCollider->enabled()) << name;
  }

  // The log also holds earlier sounds. Its size before the touch shows that something new was
  // played, and the size check guards the call to back().
  const std::size_t soundsBefore = engine::AudioLog::Of(match.device("C")).entries().size();
  Touch("B", 1);
  EXPECT_EQ(Held(match, "B"), std::vector<std::string>{"Glock"}) << "a pistol in hand: the box only opens";
  for (const std::string& name : players) {
    EXPECT_TRUE(BoxOf(name, 1).isBoxDestroyed) << name;
    EXPECT_FALSE(BoxOf(name, 1).isPickedUp) << name;
  }
  const auto& sounds = engine::AudioLog::Of(match.device("C")).entries();
  ASSERT_GT(sounds.size(), soundsBefore);
  EXPECT_EQ(sounds.back().clip, "Box Open");

  // C is still unarmed, so an empty hand would take a weapon here if box 0 had one left.
  Touch("C", 0);
  EXPECT_TRUE(Held(match, "C").empty()) << "an emptied box gives nothing";
  ExpectAllSee("after the touches");
}

TEST_F(HungerGamesRound, AHeldWeaponInSightIsRefusedWithoutAButton) {
  Start("Forest", {"A", "B"});
  Layout({kGlock});
  Give("B", Name::Glock);
  // Opened by a call from A, so B's Glock and the box's Glock are both in place when B looks. The
  // hud then shows only the refusal text, with neither button.
  match.On("A", [&] { match.controller("A")->View().Rpc("PhotonDestroyBox", realtime::RpcTarget::All, {0}); });
  match.RunFor(0.5);
  ASSERT_TRUE(LookAt("B", 0));
  const HungerGamesHUD& hud = *Rules(match, "B").Hud();
  EXPECT_EQ(hud.PickUpWeaponName()->text(), "Already have this weapon");
  EXPECT_FALSE(Shown(hud.PickUpSpawnedWeaponButton()));
  EXPECT_FALSE(Shown(hud.ChangeWeaponButton()));
}

// Follows two weapons through one box. It starts with the M4 while B holds an AK47 with 7 rounds;
// the first swap leaves AK47/7 in the box. B's M4 is set to 5 rounds, and the second swap leaves
// M4/5 and returns AK47/7. C, unarmed, then picks up the M4 with 5.
TEST_F(HungerGamesRound, ASwapLeavesTheGivenWeaponWithItsRoundsForTheNextTaker) {
  Start("Forest", {"A", "B", "C"});
  Layout({kM4});
  match.On("A", [&] { match.controller("A")->View().Rpc("PhotonDestroyBox", realtime::RpcTarget::All, {0}); });
  Give("B", Name::AK47, 7);

  ASSERT_TRUE(LookAt("B", 0));
  const HungerGamesHUD& hud = *Rules(match, "B").Hud();
  EXPECT_EQ(hud.ToChangeWeaponName()->text(), "M4");
  EXPECT_EQ(hud.MyChangeWeaponName()->text(), "AK47");
  EXPECT_FALSE(Shown(hud.PickUpSpawnedWeaponButton()));
  match.On("B", [&] { ASSERT_TRUE(hud.ChangeWeaponButton()->Press()); });
  match.RunFor(0.5);
  EXPECT_EQ(Held(match, "B"), std::vector<std::string>{"M4"});
  // The box must carry both the weapon and its rounds on each device, since the next taker may be
  // any of them.
  for (const std::string& name : players) {
    EXPECT_EQ(BoxOf(name, 0).currentWeaponId, kAK47) << name;
    EXPECT_EQ(BoxOf(name, 0).currentAmmoCount, 7) << name;
  }

  // The other way: the M4 goes back with what is left of it, the AK47 comes with its seven.
  match.On("B", [&] { HeldScript(match, "B", Name::M4)->SetBulletsCount(5); });
  ASSERT_TRUE(LookAt("B", 0));
  match.On("B", [&] { ASSERT_TRUE(hud.ChangeWeaponButton()->Press()); });
  match.RunFor(0.5);
  ASSERT_EQ(Held(match, "B"), std::vector<std::string>{"AK47"});
  EXPECT_EQ(HeldScript(match, "B", Name::AK47)->GetBulletsCount(), 7);
  for (const std::string& name : players) EXPECT_EQ(BoxOf(name, 0).currentAmmoCount, 5) << name;

  ASSERT_TRUE(LookAt("C", 0));
  const HungerGamesHUD& taker = *Rules(match, "C").Hud();
  EXPECT_EQ(taker.PickUpWeaponName()->text(), "M4");
  // C has nothing to give in return, so it uses the pick-up button rather than the change button.
  match.On("C", [&] { ASSERT_TRUE(taker.PickUpSpawnedWeaponButton()->Press()); });
  match.RunFor(0.5);
  ASSERT_EQ(Held(match, "C"), std::vector<std::string>{"M4"});
  EXPECT_EQ(HeldScript(match, "C", Name::M4)->GetBulletsCount(), 5);
  ExpectAllSee("after the swaps");
}

TEST_F(HungerGamesRound, ANewcomerSeesOpenedSwappedAndEmptiedBoxesAsTheOthersDo) {
  Start("Forest", {"A", "B"});
  Layout({kGlock, kUSP, kM4});
  Touch("B", 0);  // taken straight from closed
  Touch("B", 1);  // opened: B holds a pistol
  // The opening has to come before the change, because a change on a closed box is refused.
  match.On("A", [&] {
    match.controller("A")->View().Rpc("PhotonDestroyBox", realtime::RpcTarget::All, {2});
    match.controller("A")->View().Rpc("PhotonChangeWeapon", realtime::RpcTarget::All, {2, kAK47, 9});
  });
  match.RunFor(0.5);

  match.AddDevice("D");
  match.Join("D", "R1");
  ASSERT_TRUE(match.RunUntil([&] { return match.InMatch("D"); }, 20));
  match.RunFor(3.0);
  // Added only now, so that the comparison with A includes the newcomer.
  players.push_back("D");
  ExpectAllSee("after the join");
  EXPECT_TRUE(BoxOf("D", 0).isPickedUp);
  EXPECT_FALSE(BoxOf("D", 0).weaponsModel->activeSelf()) << "the emptied box shows no weapon to the newcomer";
  EXPECT_EQ(BoxOf("D", 2).currentAmmoCount, 9);
  // The joining device must receive the boxes as finished state; replaying the openings would put
  // their sound in its log.
  for (const auto& sound : engine::AudioLog::Of(match.device("D")).entries()) {
    EXPECT_NE(sound.clip, "Box Open") << "the newcomer hears boxes opened before it came";
  }
}

TEST_F(HungerGamesRound, ASyncWithoutTheEmptiedAndRoundsListsBuildsTheListedBoxesOpenOrClosedWithFreshWeapons) {
  Start("Forest", {"A", "B"});
  Layout({kGlock, kM4, kUSP});
  // Gives box 1 a count of 4 first, so that the later -1 proves the sync resets old rounds and
  // does not merely find them unset.
  match.On("A", [&] {
    match.controller("A")->View().Rpc("PhotonDestroyBox", realtime::RpcTarget::All, {1});
    match.controller("A")->View().Rpc("PhotonChangeWeapon", realtime::RpcTarget::All, {1, kAK47, 4});
  });
  match.RunFor(0.5);
  ASSERT_EQ(BoxOf("B", 1).currentAmmoCount, 4);

  // Box 1 is opened; box 2, emptied where the sender knows it, is simply listed open.
  match.On("A", [&] {
    match.controller("A")->View().Rpc(
        "PhotonSuncSpawnedBoxes", realtime::RpcTarget::Others,
        {std::vector<int>{7, 8, 9}, std::vector<int>{kGlock, kM4, kUSP}, std::vector<int>{1, 2}});
  });
  match.RunFor(0.5);
  struct Expected {
    int pose;
    int weapon;
    bool opened;
  };
  // Entry i of the first two lists describes box i: box 1 gets place 8 and the M4. Ids 1 and 2 are
  // in the third list, so only box 0 is closed, with its pick-up collider off.
  const Expected expected[] = {{7, kGlock, false}, {8, kM4, true}, {9, kUSP, true}};
  for (int id = 0; id < 3; ++id) {
    SCOPED_TRACE("box " + std::to_string(id));
    const WeaponBoxScript& box = BoxOf("B", id);
    const Expected& e = expected[id];
    EXPECT_TRUE(box.gameObject().activeSelf());
    EXPECT_EQ(box.currentPoseId, e.pose);
    EXPECT_EQ(box.currentWeaponId, e.weapon);
    EXPECT_EQ(box.isBoxDestroyed, e.opened);
    EXPECT_EQ(box.pickUpCollider->enabled(), e.opened);
    EXPECT_FALSE(box.isPickedUp);
    EXPECT_EQ(box.currentAmmoCount, -1) << "no rounds listed: a fresh weapon";
  }
}

TEST_F(HungerGamesRound, RoundsLeftInABoxByAPeerFillNoMoreThanTheMagazine) {
  Start("Forest", {"A", "B"});
  Layout({kAK47});
  match.On("A", [&] {
    match.controller("A")->View().Rpc("PhotonDestroyBox", realtime::RpcTarget::All, {0});
    // The call itself may carry 5000 rounds; the limit is checked on the weapon B ends up holding.
    match.controller("A")->View().Rpc("PhotonChangeWeapon", realtime::RpcTarget::All, {0, kAK47, 5000});
  });
  match.RunFor(0.5);
  ASSERT_TRUE(LookAt("B", 0));
  match.On("B", [&] { ASSERT_TRUE(Rules(match, "B").Hud()->PickUpSpawnedWeaponButton()->Press()); });
  match.RunFor(0.5);
  ASSERT_EQ(Held(match, "B"), std::vector<std::string>{"AK47"});
  const WeaponScript& rifle = *HeldScript(match, "B", Name::AK47);
  // Compared with the rifle's own clip size, so the test holds if that size is tuned.
  EXPECT_EQ(rifle.GetBulletsCount(), rifle.machineGun.bulletsPerClip);
}

struct BoxCall {
  const char* method;
  realtime::RpcArgs args;
};

TEST_F(HungerGamesRound, BoxCallsNamingNoBoxPlaceOrWeaponChangeNothing) {
  Start("Forest", {"A", "B"});
  // Taken on B, because the calls go to Others and B is the one that receives them.
  const nlohmann::json before = BoxesOn(match, "B");
  // Sent by the master, so that only the contents can be refused.
  const std::vector<BoxCall> calls = {
      {"PhotonSpawnBoxes", {std::vector<int>{99}, std::vector<int>{0}}},
      {"PhotonSpawnBoxes", {std::vector<int>{0, 1}, std::vector<int>{0}}},
      {"PhotonSpawnBoxes", {std::vector<int>{0}, std::vector<int>{42}}},
      {"PhotonSpawnBoxes", {std::vector<int>(15, 0), std::vector<int>(15, 0)}},
      {"PhotonSpawnBoxes", {std::vector<int>{0, 0}, std::vector<int>{0, 1}}},
      {"PhotonDestroyBox", {500}},
      {"PhotonPickUpSpawnedWeapon", {-1}},
      {"PhotonChangeWeapon", {0, 77, 3}},
      {"PhotonChangeWeapon", {0, kM4, 3}},  // box 0 is still closed
      {"PhotonSuncSpawnedBoxes", {std::vector<int>{-3}, std::vector<int>{0}, std::vector<int>{}}},
      {"PhotonSuncSpawnedBoxes", {std::vector<int>{2, 2}, std::vector<int>{0, 0}, std::vector<int>{}}},
  };
  // The cases cover unknown places, weapons and boxes, lists of unequal length, more entries than
  // the ten boxes, a place used twice and a change on a closed box. Refusal must be complete:
  // applying even the valid part of a list would alter the probe.
  for (const BoxCall& call : calls) {
    match.On("A", [&] { match.controller("A")->View().Rpc(call.method, realtime::RpcTarget::Others, call.args); });
  }
  match.RunFor(1.0);
  EXPECT_EQ(BoxesOn(match, "B"), before);
}

// The contents are acceptable here, with distinct places, known weapons and equal lengths, so only
// the sender can be the reason for refusal. The check is made on A, the receiver.
TEST_F(HungerGamesRound, APlacementFromAnyoneButTheMasterChangesNothing) {
  Start("Forest", {"A", "B"});
  const nlohmann::json before = BoxesOn(match, "A");
  const std::vector<BoxCall> calls = {
      {"PhotonSpawnBoxes", {std::vector<int>{9, 8}, std::vector<int>{kM4, kM4}}},
      {"PhotonSuncSpawnedBoxes", {std::vector<int>{9, 8}, std::vector<int>{kM4, kM4}, std::vector<int>{0, 1}}},
  };
  for (const BoxCall& call : calls) {
    match.On("B", [&] { match.controller("B")->View().Rpc(call.method, realtime::RpcTarget::Others, call.args); });
  }
  match.RunFor(1.0);
  EXPECT_EQ(BoxesOn(match, "A"), before);
}

}  // namespace hunger_games_test
}  // namespace
}  // namespace tavro::game::testing
