/*
 * Drives a single first-person weapon on a bare device and checks how rounds move between magazine
 * and reserve, and when shots, reloads and inspections happen. Each test builds a weapon with
 * Make, sets its ammunition, gives input through the device's Input and steps time in frames of
 * 1/64 second. There is no match or network here, so state changes come from the weapon's own
 * timers and the pressed buttons.
 */
#include <gtest/gtest.h>

#include "game/combat/weapon_animation.h"
#include "game/combat/weapon_script.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input/input.h"

namespace tavro::game::testing {
namespace {

// Binary fractions keep sums of fire intervals exact.
constexpr double kFrame = 1.0 / 64.0;

// One first-person weapon on a bare device, started and ready.
class WeaponAmmoTest : public ::testing::Test {
 protected:
  WeaponAmmoTest() : scope_(device_) {}

  WeaponScript& Make(GunType type) {
    FirstPersonWeaponData data;
    data.gunType = type;
    data.machineGun.fireRate = 0.125f;
    data.machineGun.reloadTime = 2.0f;
    data.shotGun.fireRate = 0.5f;
    data.shotGun.fractions = 4;
    data.shotGun.subReloadTime = 0.25f;
    data.shotGun.oneBulletReloadTime = 0.5f;
    data.viewTime = 1.0f;
    engine::GameObject& model = device_.CreateObject("Model");
    model.AddComponent<WeaponAnimation>();
    auto& weapon = model.AddComponent<WeaponScript>();
    weapon.Configure(data);
    // The weapon needs one frame to start before it can take input, and tests set their ammunition
    // after it.
    Run(kFrame);  // start-up
    return weapon;
  }

  // Runs whole frames and rounds up: 1.9 seconds become 122 frames, or 1.90625. The small
  // tolerance avoids an extra frame when the time is already a whole number of them.
  void Run(double seconds) {
    for (double t = 0.0; t < seconds - 1e-9; t += kFrame) device_.Step(kFrame);
  }
  void Fire(bool held) { engine::Input::Of(device_).SetButton(engine::Input::kFire, held); }
  void Reload() { engine::Input::Of(device_).PressReload(); }

  engine::Device device_;
  // Declared after the device, so it is created once the device exists and destroyed before it.
  engine::Device::Scope scope_;
};

TEST_F(WeaponAmmoTest, AGunReloadMovesReserveRoundsIntoTheMagazine) {
  struct Case {
    int reserve;
    int magazineAfter;
    int reserveAfter;
  };
  // The magazine lacks 25 rounds. A reserve of 10 gives all it has, making 15, while a reserve of
  // 40 fills it to 30 and keeps 15.
  for (const Case& c : {Case{10, 15, 0}, Case{40, 30, 15}}) {
    WeaponScript& gun = Make(GunType::MACHINE_GUN);
    gun.machineGun.bulletsPerClip = 30;
    gun.machineGun.bulletsLeft = 5;
    gun.machineGun.clips = c.reserve;
    Reload();
    EXPECT_TRUE(gun.isReload);
    Run(1.9);
    EXPECT_EQ(gun.machineGun.bulletsLeft, 5) << "rounds move only at the end of the reload";
    Run(0.2);
    EXPECT_FALSE(gun.isReload);
    EXPECT_EQ(gun.machineGun.bulletsLeft, c.magazineAfter) << "reserve " << c.reserve;
    EXPECT_EQ(gun.machineGun.clips, c.reserveAfter) << "reserve " << c.reserve;
    // Input belongs to the device, so the old gun is removed before the next case makes another.
    device_.Destroy(gun.gameObject());
  }
}

TEST_F(WeaponAmmoTest, AShotgunLoadsShellByShellUpToItsReserve) {
  WeaponScript& shotgun = Make(GunType::SHOTGUN);
  shotgun.shotGun.bulletsPerClip = 8;
  shotgun.shotGun.bulletsLeft = 2;
  shotgun.shotGun.clips = 3;
  Reload();
  std::vector<int> loaded;
  Run(0.25);  // before the first shell
  for (int i = 0; i < 4; ++i) {
    Run(0.5);
    loaded.push_back(shotgun.shotGun.bulletsLeft);
  }
  // After the opening 0.25 seconds one shell goes in per 0.5 seconds. The fourth step adds none
  // because the reserve of 3 is used up, though the magazine could hold 8.
  EXPECT_EQ(loaded, (std::vector<int>{3, 4, 5, 5}));
  EXPECT_EQ(shotgun.shotGun.clips, 0);
  EXPECT_FALSE(shotgun.isReload);
}

TEST_F(WeaponAmmoTest, AShotgunFiredMidReloadKeepsTheShellsLoadedSoFar) {
  WeaponScript& shotgun = Make(GunType::SHOTGUN);
  shotgun.shotGun.bulletsPerClip = 8;
  shotgun.shotGun.bulletsLeft = 2;
  shotgun.shotGun.clips = 4;
  Reload();
  Run(0.25 + 1.0 + kFrame);  // two shells in
  ASSERT_EQ(shotgun.shotGun.bulletsLeft, 4);
  Fire(true);
  Run(kFrame);
  Fire(false);
  EXPECT_FALSE(shotgun.isReload);
  // Four shells were loaded and the shot used one. Firing ends the reload without giving back the
  // shells already in.
  EXPECT_EQ(shotgun.shotGun.bulletsLeft, 3);
  // Two more shells would need only about a second, so this is long enough to show that loading
  // has stopped.
  Run(2.0);
  EXPECT_EQ(shotgun.shotGun.bulletsLeft, 3) << "the interrupted reload loads nothing more";
  EXPECT_EQ(shotgun.shotGun.clips, 2);
}

TEST_F(WeaponAmmoTest, ALongFrameFiresOneRoundPerIntervalButNeverMoreThanTheMagazine) {
  struct Case {
    int magazine;
    int fired;
  };
  for (const Case& c : {Case{30, 3}, Case{2, 2}}) {
    WeaponScript& gun = Make(GunType::MACHINE_GUN);
    gun.machineGun.bulletsLeft = c.magazine;
    gun.machineGun.clips = 0;
    Fire(true);
    // A direct step, since Run would cut the time into short frames. 0.375 seconds holds three
    // intervals of 0.125, so three rounds leave a magazine of 30, but only two leave a magazine of
    // 2.
    device_.Step(3 * 0.125);
    Fire(false);
    device_.Step(kFrame);
    EXPECT_EQ(c.magazine - gun.machineGun.bulletsLeft, c.fired) << "magazine " << c.magazine;
    device_.Destroy(gun.gameObject());
  }
}

TEST_F(WeaponAmmoTest, ReloadInputInspectsWhenReloadingCannotAddARound) {
  struct Case {
    int magazine;
    int reserve;
    bool inspects;
  };
  // A magazine of 30 has no room and a reserve of 0 has nothing to give, so both inspect; 5 rounds
  // with 10 in reserve can reload.
  for (const Case& c : {Case{30, 10, true}, Case{5, 0, true}, Case{5, 10, false}}) {
    WeaponScript& gun = Make(GunType::MACHINE_GUN);
    gun.machineGun.bulletsLeft = c.magazine;
    gun.machineGun.clips = c.reserve;
    Reload();
    // Read before any step, so the choice between inspecting and reloading is made as the button
    // is pressed.
    EXPECT_EQ(gun.isViewing, c.inspects) << c.magazine << "/" << c.reserve;
    EXPECT_EQ(gun.isReload, !c.inspects) << c.magazine << "/" << c.reserve;
    device_.Destroy(gun.gameObject());
    device_.Step(kFrame);
  }
}

TEST_F(WeaponAmmoTest, AnEmptiedGunReloadsBySelfASecondAfterItsLastShot) {
  WeaponScript& gun = Make(GunType::MACHINE_GUN);
  gun.machineGun.bulletsLeft = 1;
  gun.machineGun.clips = 10;
  Fire(true);
  Run(2 * kFrame);
  Fire(false);
  EXPECT_EQ(gun.machineGun.bulletsLeft, 0);
  EXPECT_FALSE(gun.isReload);
  // No reload is pressed; the wait alone has to start it. The check just above shows that it does
  // not begin straight after the shot.
  Run(1.0);
  EXPECT_TRUE(gun.isReload);
  EXPECT_TRUE(gun.noBullets);
}

TEST_F(WeaponAmmoTest, AHeldKnifeStrikesOncePerInterval) {
  WeaponScript& knife = Make(GunType::KNIFE);
  knife.knife.fireRate = 0.5f;
  Fire(true);
  Run(kFrame * 2);
  const double first = knife.lastShot;
  // About 0.28 seconds into the hold is still short of the 0.5 interval, so the time of the last
  // strike must not move; the next half second carries it past.
  Run(0.25);
  EXPECT_EQ(knife.lastShot, first);
  Run(0.5);
  EXPECT_GT(knife.lastShot, first);
  EXPECT_EQ(knife.GetBulletsCount(), 1);
}

}  // namespace
}  // namespace tavro::game::testing
