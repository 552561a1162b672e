/*
 * Plays weapons inside real matches of several devices: what late joiners see, zoom, camera shake,
 * damage, bullet marks and automatic fire. Each device gets the test catalogue before it enters
 * the room, then StartRound waits until the round runs and nobody is protected from damage. Tests
 * place and aim characters, act on one device through match_.On, and let simulated time pass
 * before reading the result on the same device or another. The waits matter, because a change made
 * on one device reaches the others only as the match runs.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/trigonometric.hpp>

#include "game/account/settings.h"
#include "game/combat/auto_shooting_controller.h"
#include "game/combat/bullet_projectiles_controller.h"
#include "game/combat/weapon_manager.h"
#include "game/combat/weapon_script.h"
#include "game/combat/weapons_ui.h"
#include "game/combat/weapons_view_controller.h"
#include "game/items/items_database.h"
#include "game/match/camera_controller.h"
#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/player_network_controller.h"
#include "match_fixture.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/movement/my_character.h"
#include "weapon_test_catalogue.h"

namespace tavro::game::testing {
namespace {

using Name = WeaponData::Name;

// A lane of the arena clear of cover, along +x.
constexpr glm::vec3 kShooterSpot{-15.0f, 0.0f, 15.5f};

// Replaces the device's shipped catalogue with the test weapons, whose numbers
// the cases below rely on.
void UseTestWeapons(engine::Device& device) {
  // The shipped database is removed first so that the device holds just one. Gather calls this
  // before the device creates or joins a room, so its characters are built from the test records.
  device.Remove<ItemsDatabase>();
  device.Emplace<ItemsDatabase>(WeaponTestCatalogue());
}

// Devices with the test weapons, gathered one by one into a deathmatch.
void Gather(MatchFixture& match, const std::vector<std::string>& names, const std::string& subMode = "Normal") {
  MatchRoomOptions options = Room("DeathMatch", "Arena");
  options.gameSubMode = subMode;
  for (std::size_t i = 0; i < names.size(); ++i) {
    UseTestWeapons(match.AddDevice(names[i]));
    // The first device creates the room and the rest join it. Each must be in the match before the
    // next is added, which keeps the order of arrival fixed.
    if (i == 0) {
      match.Create(names[i], "R1", options);
    } else {
      match.Join(names[i], "R1");
    }
    ASSERT_TRUE(match.RunUntil([&] { return match.InMatch(names[i]); }, 20));
  }
}

WeaponManager& Manager(PlayerNetworkController& character) {
  return *character.gameObject().GetComponent<WeaponManager>();
}

// `viewer`'s copy of `of`'s character.
PlayerNetworkController* CopyOf(MatchFixture& match, const std::string& viewer, const std::string& of) {
  // Every device has its own object for each character, so the match is made on the owning actor.
  // The result is null while the viewer has no copy yet.
  for (PlayerNetworkController* character : match.controller(viewer)->Players()) {
    if (character->OwnerActor() == match.actor(of)) return character;
  }
  return nullptr;
}

void Place(MatchFixture& match, const std::string& name, const glm::vec3& at) {
  // A yaw of 90 degrees faces +x, down the lane, in line with the angles that Aim computes.
  match.On(name, [&] { match.character(name)->SetPosition(at, glm::vec3(0.0f, 90.0f, 0.0f)); });
}

// Turns the device's view toward a point.
void Aim(MatchFixture& match, const std::string& name, const glm::vec3& target) {
  match.On(name, [&] {
    PlayerNetworkController* me = match.character(name);
    // The direction starts at the camera target, not at the feet, so the character must already
    // stand in its final place. For a target straight along +x, atan2(x, 0) gives a yaw of 90;
    // along +z the yaw is 0. The pitch is negated, so looking down is positive.
    const glm::vec3 direction = target - me->cameraTarget->position();
    const float flat = std::sqrt(direction.x * direction.x + direction.z * direction.z);
    me->Movement()->SetLookAngles(glm::degrees(std::atan2(direction.x, direction.z)),
                                  -glm::degrees(std::atan2(direction.y, flat)));
  });
}

std::string CurrentName(PlayerNetworkController& character) {
  const Weapon* current = Manager(character).CurrentWeapon();
  return current != nullptr ? std::string(NameOf(current->data->weaponName)) : "none";
}

class WeaponMatchTest : public ::testing::Test {
 protected:
  WeaponMatchTest() : match_(QuickRounds(2)) {}

  void StartRound(const std::vector<std::string>& names, const std::string& subMode = "Normal") {
    Gather(match_, names, subMode);
    // The last name is the last device to join, so its view of the round is the one to wait for.
    ASSERT_TRUE(match_.RunUntil([&] { return match_.State(names.back()) == RoundState::StartRound; }, 30));
    match_.RunFor(0.5);
    // A deathmatch spawn cannot be damaged until its weapon-selection window closes.
    ASSERT_TRUE(match_.RunUntil([&] { return !AnyProtected(names); }, 15));
  }

  bool AnyProtected(const std::vector<std::string>& names) const {
    for (const auto& name : names) {
      // Protection is read on every device's copy of every character, because a copy that still
      // shows a character as unkillable could affect what that device does with a hit.
      for (PlayerNetworkController* character : match_.controller(name)->Players()) {
        if (character->Health()->IsUnkillable()) return true;
      }
    }
    return false;
  }

  // A faces B down the lane at `distance` units; both stand still.
  void FaceOff(float distance) {
    Place(match_, "A", kShooterSpot);
    Place(match_, "B", kShooterSpot + glm::vec3(distance, 0.0f, 0.0f));
    // Lets both characters settle in their new places before Aim reads the camera position.
    match_.RunFor(0.5);
    // Aims 1.12 units above B's feet, the height at which the damage test expects a body hit.
    Aim(match_, "A", kShooterSpot + glm::vec3(distance, 1.12f, 0.0f));
    match_.RunFor(0.1);
  }

  WeaponScript& Hold(Name name) {
    WeaponScript* weapon = nullptr;
    match_.On("A", [&] {
      WeaponManager& manager = Manager(*match_.character("A"));
      // Adding a weapon that is already held only selects it, so calling Hold again with the same
      // name gives the same gun.
      manager.AddWeapon(name);
      weapon = manager.CurrentWeapon()->firstPersonWeapon.Get();
    });
    match_.RunFor(0.1);
    return *weapon;
  }

  void Strike(WeaponScript& weapon) {
    // Calls the hit check directly, without going through Shoot, so the fire rate plays no part.
    // The wait that follows gives the hit time to reach the other device.
    match_.On("A", [&] { weapon.CheckDamage(); });
    match_.RunFor(0.5);
  }

  std::size_t Marks(const std::string& name) {
    std::size_t count = 0;
    // Each device keeps its own list of marks, and Instance() has to be called inside On to get
    // the one for that device.
    match_.On(name, [&] { count = BulletProjectilesController::Instance()->bulletsList().size(); });
    return count;
  }

  MatchFixture match_;
};

TEST_F(WeaponMatchTest, ALateJoinerSeesTheWeaponEveryoneHolds) {
  StartRound({"A", "B"});
  ASSERT_EQ(CurrentName(*match_.character("A")), "AK47") << "the role's last weapon ends up current";
  // B changes weapon before C exists, so C cannot have seen the change happen and must learn of it
  // from the state it gets on joining.
  match_.On("B", [&] { Manager(*match_.character("B")).AddWeapon(Name::Glock); });
  match_.RunFor(0.5);
  UseTestWeapons(match_.AddDevice("C"));
  match_.Join("C", "R1");
  ASSERT_TRUE(match_.RunUntil([&] { return match_.InMatch("C"); }, 20));
  match_.RunFor(1.0);
  PlayerNetworkController* a = CopyOf(match_, "C", "A");
  PlayerNetworkController* b = CopyOf(match_, "C", "B");
  ASSERT_TRUE(a != nullptr && b != nullptr);
  EXPECT_EQ(CurrentName(*a), "AK47");
  EXPECT_EQ(CurrentName(*b), "Glock");
  // The skin must arrive along with the weapon's name.
  EXPECT_EQ(Manager(*a).CurrentWeapon()->skin->serverId, "AK47_standard");
  EXPECT_TRUE(Manager(*a).WeaponVisibility());
  EXPECT_EQ(Manager(*a).CurrentWeapon()->firstPersonWeapon.Get(), nullptr)
      << "remote copies hold no first-person model";
}

TEST_F(WeaponMatchTest, TheEasySubModeKeepsTheFireButtonsHidden) {
  StartRound({"A", "B"}, "Easy");
  match_.On("A", [&] {
    // Changes the weapon first, so the fire buttons are checked after a selection has had the
    // chance to show them again.
    Manager(*match_.character("A")).AddWeapon(Name::Glock);
    const WeaponsUI& ui = *WeaponsViewController::Instance()->weaponsUI;
    EXPECT_FALSE(ui.FireButton()->activeSelf());
    EXPECT_FALSE(ui.FireButton2()->activeSelf());
    EXPECT_TRUE(ui.ReloadButton()->activeSelf());
    EXPECT_TRUE(ui.ChangeNewWeaponButton()->gameObject().activeSelf());
  });
}

// Each press of the zoom button toggles the sight of the held weapon's zoom
// type; a weapon without one only flips the flag.
TEST_F(WeaponMatchTest, TheZoomButtonTogglesTheSightOfTheWeaponsZoomType) {
  StartRound({"A", "B"});
  struct Case {
    ZoomType type;
    float fieldOfView;
    bool crosshair;
    bool scope;
    float sensitivityDivisor;
  };
  // The narrower the view, the more the sensitivity is cut: with a stored value of 5, Scope leaves
  // 5 / 2.5 = 2. Scope also replaces the crosshair with its own image, while Calimator keeps the
  // crosshair.
  for (const Case& c :
       {Case{ZoomType::Disabled, 60.0f, true, false, 1.0f}, Case{ZoomType::Calimator, 38.0f, true, false, 1.5f},
        Case{ZoomType::Scope, 18.0f, false, true, 2.5f}}) {
    WeaponScript& gun = Hold(Name::AK47);
    match_.On("A", [&] {
      // Overwrites the type on the held gun itself, since the catalogue gives no zoom type of its
      // own to any weapon. Every pass sets it again before zooming.
      gun.zoomType = c.type;
      WeaponsViewController& view = *WeaponsViewController::Instance();
      const WeaponsUI& ui = *view.weaponsUI;
      // Reloads the stored value so that the baseline is free of any earlier zoom, which the final
      // comparison depends on.
      Settings::LoadSensitivity();
      const float stored = Settings::GetSensitivity();
      view.ZoomButton();
      EXPECT_TRUE(view.Zoom());
      EXPECT_FLOAT_EQ(view.MainFieldOfView(), c.fieldOfView);
      const CameraController& rig = *GameController::Instance()->CameraController();
      EXPECT_FLOAT_EQ(rig.MainCamera()->fieldOfView, c.fieldOfView);
      EXPECT_EQ(ui.Croshair()->gameObject().activeSelf(), c.crosshair);
      EXPECT_EQ(ui.Scope()->gameObject().activeSelf(), c.scope);
      EXPECT_FLOAT_EQ(Settings::GetSensitivity(), stored / c.sensitivityDivisor);
      // The second press must undo everything, including the weapon camera's field of view, or the
      // next case would start from a zoomed state.
      view.ZoomButton();
      EXPECT_FALSE(view.Zoom());
      EXPECT_FLOAT_EQ(view.MainFieldOfView(), 60.0f);
      EXPECT_FLOAT_EQ(rig.MainCamera()->fieldOfView, 60.0f);
      EXPECT_FLOAT_EQ(rig.WeaponCamera()->fieldOfView, 60.0f);
      EXPECT_TRUE(ui.Croshair()->gameObject().activeSelf());
      EXPECT_FALSE(ui.Scope()->gameObject().activeSelf());
      EXPECT_FLOAT_EQ(Settings::GetSensitivity(), stored) << "the zoomed sensitivity is never stored";
    });
  }
}

// Gun and shotgun shots kick the main camera, which is back at rest once the
// shake and its turn back are over; a knife strike leaves it alone.
TEST_F(WeaponMatchTest, GunShotsShakeTheMainCameraAndKnivesDoNot) {
  StartRound({"A", "B"});
  // Returns how far the main camera is turned from its rest rotation, in degrees. The angle of the
  // local rotation leaves out where the character is looking.
  const auto turned = [&] {
    float degrees = 0.0f;
    match_.On("A", [&] {
      const glm::quat rotation =
          GameController::Instance()->CameraController()->MainCamera()->transform().localRotation();
      degrees = glm::degrees(glm::angle(rotation));
    });
    return degrees;
  };
  for (const Name name : {Name::Kabar, Name::AK47}) {
    WeaponScript& weapon = Hold(name);
    match_.RunFor(1.0);  // past the fire rate of the last one
    match_.On("A", [&] { weapon.Shoot(); });
    // Short enough to fall in the middle of the shake; the later wait of 1.2 lasts beyond the
    // shake and the turn back.
    match_.RunFor(0.15);
    if (name == Name::Kabar) {
      EXPECT_LT(turned(), 1e-3f) << "a knife does not shake the view";
    } else {
      EXPECT_GT(turned(), 0.01f) << "a gun shot shakes the view";
    }
    match_.RunFor(1.2);
    EXPECT_LT(turned(), 1e-3f) << "the view is back at rest after the shake";
  }
}

TEST_F(WeaponMatchTest, ShotsDamageTheZoneTheyReachAndMarkOnlyTheWorld) {
  StartRound({"A", "B"});
  // Three units is beyond the knife's reach but within the rifle's, so one distance serves both
  // cases.
  FaceOff(3.0f);

  WeaponScript& knife = Hold(Name::Kabar);
  Strike(knife);
  EXPECT_TRUE(match_.Events("B", "damage").empty()) << "a knife reaches 1.5 units";
  EXPECT_EQ(Marks("A"), 0u) << "a knife never marks";

  WeaponScript& gun = Hold(Name::AK47);
  Strike(gun);
  ASSERT_EQ(match_.Events("B", "damage").size(), 1u) << match_.Dump("B");
  // The catalogue gives each weapon a damage of 20, and a body hit doubles it to 40.
  EXPECT_EQ(match_.Events("B", "damage")[0].fields["amount"], 40) << "body: twice the weapon's damage";
  EXPECT_EQ(Marks("A"), 0u);

  Aim(match_, "A", kShooterSpot + glm::vec3(0.0f, 1.0f, 10.0f));  // the wall behind the lane
  match_.RunFor(0.1);
  Strike(gun);
  // Events add up over the whole match, so a count that is still 1 means the shot at the wall did
  // no damage to B.
  EXPECT_EQ(match_.Events("B", "damage").size(), 1u);
  EXPECT_EQ(Marks("A"), 1u);
  EXPECT_EQ(Marks("B"), 1u) << "every peer shows the mark";
}

TEST_F(WeaponMatchTest, AutomaticShootingFiresWithinRangeAndTellsTheMissingDistanceBeyond) {
  StartRound({"A", "B"}, "Easy");
  // The mode fires at B whenever B is in range: B must outlive every case.
  match_.On("B", [&] { match_.character("B")->Health()->UpdateHP(1'000'000); });
  match_.RunFor(0.5);
  struct Case {
    float distance;
    bool fires;
    std::string text;
  };
  // The text is the distance still to close: at 15 units it reads "3", which puts the rifle's
  // automatic range at about 12. At 10 units the gun fires and the text is hidden.
  for (const Case& c : {Case{10.0f, true, ""}, Case{15.0f, false, "3"}}) {
    FaceOff(c.distance);
    WeaponScript& gun = Hold(Name::AK47);
    // The mode runs the automatic step every frame; a full magazine shows
    // whether it fired in the frames that follow.
    match_.On("A", [&] { gun.ReloadBullets(); });
    // Ten frames at 60 a second, enough for the automatic step to use at least one of the 30
    // bullets when B is in range.
    match_.RunFor(10.0 / 60.0);
    match_.On("A", [&] {
      EXPECT_EQ(gun.machineGun.bulletsLeft < 30, c.fires) << c.distance;
      const WeaponsUI& ui = *WeaponsViewController::Instance()->weaponsUI;
      const AutoShootingController& autoShooting = *AutoShootingController::Instance();
      EXPECT_EQ(ui.AutoShootingDistance()->gameObject().activeSelf(), !c.fires) << c.distance;
      if (!c.fires) {
        EXPECT_EQ(ui.AutoShootingDistance()->text(), c.text);
        EXPECT_EQ(ui.Croshair()->color(), autoShooting.disabledAutoShootingColor);
      }
    });
  }
}

}  // namespace
}  // namespace tavro::game::testing
