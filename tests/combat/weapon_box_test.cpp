/*
 * Walks a weapon box from closed through open to emptied, and checks how a loose weapon is
 * remembered by the player who touches it. The fixture builds one box from a registered template,
 * plus one collider tagged Player and one left untagged. The tests call the box's methods and
 * trigger handlers directly, with no frames run, and read the result from the active models, the
 * pick-up collider and the device's audio log. The last test uses a plain pick-up log without the
 * fixture.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/combat/weapon_box_script.h"
#include "game/combat/weapon_item.h"
#include "game/combat/weapon_pick_up.h"
#include "platform/engine/audio/audio_log.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/physics/collider.h"

namespace tavro::game::testing {
namespace {

// One box of three weapons on a bare device, and what it reported.
class WeaponBoxTest : public ::testing::Test {
 protected:
  // Options() is static because it runs before any member exists. The template must be registered
  // before Instantiate can ask for "Box" by name.
  WeaponBoxTest() : device_(Options()), scope_(device_) {
    WeaponBoxScript::RegisterTemplate(device_, "Box",
                                      {{"AK47", "Glock", "Kabar"}, engine::AudioClip{"Box Open", 0.8f}});
    box_ = device_.Instantiate("Box").GetComponent<WeaponBoxScript>();
    touched_ = box_->OnDestroyBox.Subscribe([this](int id) { touches_.push_back(id); });
    player_ = &device_.CreateObject("Me").AddComponent<engine::BoxCollider>();
    player_->gameObject().SetTag("Player");
    stranger_ = &device_.CreateObject("Remote").AddComponent<engine::BoxCollider>();
  }

  static engine::DeviceOptions Options() {
    engine::DeviceOptions options;
    options.name = "boxes";
    options.dataDirectory = std::filesystem::temp_directory_path() / "tavro-weapon-box-test";
    return options;
  }

  // closed / open with the shown model's name / emptied, as the models show it.
  std::string Shows() const {
    const bool closed = box_->boxModel->activeSelf();
    const bool models = box_->weaponsModel->activeSelf();
    std::string shown;
    int count = 0;
    // With two models active the count is 2 and the result is "mixed", which no test expects, so a
    // model left on after a switch fails the comparison.
    for (const auto& model : box_->weaponModels) {
      if (model->activeSelf()) {
        shown = model->name();
        ++count;
      }
    }
    if (closed && !models) return "closed";
    if (!closed && models && count == 1) return "open " + shown;
    if (!closed && !models) return "emptied";
    return "mixed";
  }
  bool Targetable() const { return box_->pickUpCollider->enabled(); }
  // Counts everything the device has logged since the fixture was built, so a test with several
  // set-ups compares against an earlier count.
  std::size_t Sounds() { return engine::AudioLog::Of(device_).entries().size(); }

  // Declared before scope_, so the device is built first and outlives the scope entered on it.
  engine::Device device_;
  engine::Device::Scope scope_;
  WeaponBoxScript* box_ = nullptr;
  engine::BoxCollider* player_ = nullptr;
  engine::BoxCollider* stranger_ = nullptr;
  engine::Subscription touched_;
  std::vector<int> touches_;
};

TEST_F(WeaponBoxTest, ShowsClosedThenItsWeaponThenNothingAndOnlyAnOpenBoxIsATarget) {
  EXPECT_EQ(box_->gameObject().tag(), "WeaponPickUp");
  // The second argument is an index into the template's weapon list, so 1 means Glock. The first
  // is the id that OnDestroyBox later reports.
  box_->SetupBox(4, 1);
  EXPECT_EQ(Shows(), "closed");
  EXPECT_FALSE(Targetable());
  // The count stays at -1 until SetWeapon supplies one, as it does with 12 below.
  EXPECT_EQ(box_->currentAmmoCount, -1);

  box_->SpawnWeapon(false);
  EXPECT_EQ(Shows(), "open Glock");
  EXPECT_TRUE(Targetable());
  EXPECT_TRUE(box_->isBoxDestroyed);

  // On a box that is already open this swaps the model: Glock goes off and AK47 comes on,
  // otherwise Shows() would give "mixed".
  box_->SetWeapon(0, 12);
  EXPECT_EQ(Shows(), "open AK47");
  EXPECT_EQ(box_->currentAmmoCount, 12);

  box_->DeactivateObject();
  EXPECT_EQ(Shows(), "emptied");
  EXPECT_FALSE(Targetable());
  EXPECT_TRUE(box_->isPickedUp);
}

TEST_F(WeaponBoxTest, AnEmptiedBoxSetUpAgainIsClosedAndSoundsAgainWhenReopened) {
  box_->SetupBox(0, 2);
  box_->SpawnWeapon(true);
  box_->SpawnWeapon(true);
  EXPECT_EQ(Sounds(), 1u) << "the opening sound plays once per set-up";
  box_->DeactivateObject();

  // The same object is used again, so all three flags must be cleared; a leftover isSoundPlayed
  // would keep the second opening silent.
  box_->SetupBox(0, 0);
  EXPECT_EQ(Shows(), "closed");
  EXPECT_FALSE(box_->isPickedUp || box_->isBoxDestroyed || box_->isSoundPlayed);
  box_->SpawnWeapon(true);
  ASSERT_EQ(Sounds(), 2u);
  EXPECT_EQ(engine::AudioLog::Of(device_).entries().back().clip, "Box Open");
  EXPECT_EQ(Shows(), "open AK47");
}

TEST_F(WeaponBoxTest, TakingTheWeaponSoundsOnceWhetherOrNotTheBoxWasOpenedFirst) {
  struct Case {
    const char* what;
    bool openedWithSound;
  };
  for (const Case c : {Case{"taken straight from closed", false}, Case{"taken after opening", true}}) {
    SCOPED_TRACE(c.what);
    box_->SetupBox(0, 1);
    // Read after the set-up, so the two passes expect totals of 1 and 2. In the first pass
    // DeactivateObject makes the sound itself; in the second SpawnWeapon already has, and
    // DeactivateObject must add none.
    const std::size_t before = Sounds();
    if (c.openedWithSound) box_->SpawnWeapon(true);
    box_->DeactivateObject();
    ASSERT_EQ(Sounds(), before + 1);
    EXPECT_EQ(engine::AudioLog::Of(device_).entries().back().clip, "Box Open");
  }
}

TEST_F(WeaponBoxTest, OnlyTheLocalPlayersFirstTouchOfAClosedBoxIsReported) {
  box_->SetupBox(3, 0);
  box_->OnDestroyTriggerEnter(*stranger_);
  EXPECT_TRUE(touches_.empty()) << "a collider not tagged Player";
  box_->OnDestroyTriggerEnter(*player_);
  box_->OnDestroyTriggerEnter(*player_);
  EXPECT_EQ(touches_, std::vector<int>{3});

  // Emptied straight from closed on another device: touching it opens nothing.
  box_->SetupBox(3, 0);
  box_->DeactivateObject();
  box_->OnDestroyTriggerEnter(*player_);
  // The box was set up afresh, so a closed one would have reported 3 again; an unchanged list
  // shows that the emptied box stayed silent.
  EXPECT_EQ(touches_, std::vector<int>{3});
}

TEST_F(WeaponBoxTest, ALooseWeaponIsInReachOfThePlayerFromEnteringUntilItLeaves) {
  auto& pickUp = player_->gameObject().AddComponent<WeaponPickUp>();
  auto& first = device_.CreateObject("Rifle").AddComponent<WeaponItem>();
  auto& second = device_.CreateObject("Pistol").AddComponent<WeaponItem>();
  first.OnTriggerEnter(*stranger_);
  EXPECT_EQ(pickUp.WeaponInReach(), nullptr) << "only a player's pick-up is told";
  first.OnTriggerEnter(*player_);
  // Only one weapon is remembered and the latest wins, so the pistol replaces the rifle although
  // the rifle has not been left.
  second.OnTriggerEnter(*player_);
  EXPECT_EQ(pickUp.WeaponInReach(), &second.gameObject());
  first.OnTriggerExit(*player_);
  EXPECT_EQ(pickUp.WeaponInReach(), &second.gameObject()) << "leaving forgets only the weapon remembered";
  second.OnTriggerExit(*player_);
  EXPECT_EQ(pickUp.WeaponInReach(), nullptr);
}

TEST(WeaponPickUpLog, EntriesCountDownExpireAndTheOldestGoesBeyondTheLimit) {
  WeaponPickUp log;
  log.actionsToDisplay = 2;
  log.actionsList = {{"a", 1.0f}, {"b", 3.0f}, {"c", 3.0f}, {"d", 0.5f}};
  // The timers become 0.4, 2.4, 2.4 and -0.1. The later step of 2.5 takes the remaining two below
  // zero.
  log.UpdateActions(0.6f);  // d expires; three remain, so a goes
  ASSERT_EQ(log.actionsList.size(), 2u);
  EXPECT_EQ(log.actionsList[0].text, "b");
  EXPECT_FLOAT_EQ(log.actionsList[0].timer, 2.4f);
  log.UpdateActions(2.5f);
  EXPECT_TRUE(log.actionsList.empty());
}

}  // namespace
}  // namespace tavro::game::testing
