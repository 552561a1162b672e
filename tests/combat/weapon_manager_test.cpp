/*
 * Checks how a weapon manager adds, swaps, cycles, hides and removes weapons, without a match
 * around it. The fixture puts the test catalogue on a device, builds a character with first-person
 * and third-person mounts, and records what the selection and removal events carry. Each test then
 * drives the manager and compares the held weapons, the current one and the recorded events. Names
 * stand in for weapon pointers in those comparisons, with "none" for a null weapon.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/combat/third_person_weapon.h"
#include "game/combat/weapon_manager.h"
#include "game/combat/weapon_script.h"
#include "game/items/item.h"
#include "game/items/items_database.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "weapon_test_catalogue.h"

namespace tavro::game::testing {
namespace {

using Name = WeaponData::Name;

// A local player's weapon manager on a bare device with the test catalogue,
// recording what its events carried.
class WeaponManagerTest : public ::testing::Test {
 protected:
  WeaponManagerTest() : device_(Options()), scope_(device_) {
    database_ = &device_.Emplace<ItemsDatabase>(WeaponTestCatalogue());
    engine::GameObject& character = device_.CreateObject("Character");
    manager_ = &character.AddComponent<WeaponManager>();
    // The tests read firstPersonWeapon on held weapons, so this and both mounts are set before the
    // first AddWeapon.
    manager_->needFirstPerson = true;
    manager_->weaponHolder = &device_.CreateObject("WeaponHolder", &character).transform();
    manager_->thirdPersonHolder = &device_.CreateObject("WeaponHand", &character).transform();
    // A null weapon means that nothing is selected any more; it is recorded as "none" so that
    // deselections can be checked in order with selections.
    selected_ = manager_->OnSelectWeapon.Subscribe([this](Weapon* weapon) {
      selections_.push_back(weapon != nullptr ? std::string(NameOf(weapon->data->weaponName)) : "none");
    });
    removedAll_ = manager_->OnRemoveAllWeapons.Subscribe([this] { ++removals_; });
  }

  static engine::DeviceOptions Options() {
    engine::DeviceOptions options;
    options.name = "weapons";
    options.dataDirectory = std::filesystem::temp_directory_path() / "tavro-weapon-manager-test";
    return options;
  }

  // Dereferences the lookup result, so the name must be one the test catalogue holds.
  const WeaponData& Record(Name name) const { return *database_->GetWeapon(name); }
  std::string Current() const {
    const Weapon* current = manager_->CurrentWeapon();
    return current != nullptr ? std::string(NameOf(current->data->weaponName)) : "none";
  }
  // Keeps the manager's own order, which is the order of adding and not of selection.
  std::vector<std::string> Held() const {
    std::vector<std::string> names;
    for (const Weapon* weapon : manager_->Weapons()) names.emplace_back(NameOf(weapon->data->weaponName));
    return names;
  }

  engine::Device device_;
  engine::Device::Scope scope_;
  ItemsDatabase* database_ = nullptr;
  WeaponManager* manager_ = nullptr;
  std::vector<std::string> selections_;
  int removals_ = 0;
  engine::Subscription selected_;
  engine::Subscription removedAll_;
};

TEST_F(WeaponManagerTest, ChangeWeaponCyclesThroughTheHeldWeaponsInOrder) {
  manager_->AddWeapon(Name::Kabar);
  manager_->ChangeWeapon();
  EXPECT_EQ(Current(), "Kabar");  // one weapon: nothing to change to
  manager_->AddWeapon(Name::Glock);
  manager_->AddWeapon(Name::AK47);
  // Adding AK47 last made it current. Going back to Kabar, the first held, makes three changes
  // visit Glock and AK47 and then wrap round to Kabar.
  manager_->SelectWeapon(Record(Name::Kabar));
  std::vector<std::string> cycle;
  for (int i = 0; i < 3; ++i) {
    manager_->ChangeWeapon();
    cycle.push_back(Current());
  }
  EXPECT_EQ(cycle, (std::vector<std::string>{"Glock", "AK47", "Kabar"}));
  // Only the current weapon's models are out.
  for (const Weapon* weapon : manager_->Weapons()) {
    EXPECT_EQ(weapon->firstPersonWeapon->gameObject().activeSelf(), weapon == manager_->CurrentWeapon());
  }
}

TEST_F(WeaponManagerTest, GivingAHeldWeaponSelectsItAndReskinsOnlyWhenAskedTo) {
  manager_->AddWeapon(Name::AK47);
  manager_->AddWeapon(Name::Glock);
  // Each test weapon has a single skin, so another weapon's is borrowed to make a change of skin
  // visible.
  const Skin* other = Record(Name::Glock).skins.front();
  // No skin is passed here, so the held AK47 is selected with the skin it has, and no second copy
  // is added.
  manager_->AddWeapon(Record(Name::AK47));
  EXPECT_EQ(Held(), (std::vector<std::string>{"AK47", "Glock"}));
  EXPECT_EQ(Current(), "AK47");
  EXPECT_EQ(manager_->CurrentWeapon()->skin, Record(Name::AK47).skins.front());
  manager_->AddWeapon(Name::AK47, other);
  EXPECT_EQ(Held().size(), 2u);
  EXPECT_EQ(manager_->CurrentWeapon()->skin, other);
  // The skin must reach the model as well as the record: the AK47 now wears the Glock's texture.
  EXPECT_EQ(manager_->CurrentWeapon()->firstPersonWeapon->mainTexture, "Glock_texture");
}

TEST_F(WeaponManagerTest, SetWeaponSwapsTheHeldWeaponOfTheSameType) {
  manager_->AddWeapon(Name::AK47);
  manager_->AddWeapon(Name::Glock);
  // Drops the selections caused by the two adds, leaving only what SetWeapon sends.
  selections_.clear();
  // Deagle and Glock are both pistols, so Deagle takes Glock's place while the rifle stays.
  // Removing the current Glock sends "none" first, then the new weapon is selected.
  manager_->SetWeapon(Record(Name::Deagle));
  EXPECT_EQ(Held(), (std::vector<std::string>{"AK47", "Deagle"}));
  EXPECT_EQ(selections_, (std::vector<std::string>{"none", "Deagle"}));
  manager_->SetWeapon(Record(Name::AK47));  // held: only selected
  EXPECT_EQ(Held(), (std::vector<std::string>{"AK47", "Deagle"}));
  EXPECT_EQ(Current(), "AK47");
}

TEST_F(WeaponManagerTest, WeaponsByNameFromTheNetworkParseExactlyAndFallBackToTheStoredSkin) {
  manager_->AddWeapon("Unknown", "AK47_standard");
  // Matching is case-sensitive, so "ak47" is refused like an unknown name, with no weapon added
  // and no event sent.
  manager_->AddWeapon("ak47", "AK47_standard");
  EXPECT_TRUE(Held().empty());
  EXPECT_TRUE(selections_.empty());
  // An unknown skin id does not stop the weapon from being added; only the skin falls back.
  manager_->AddWeapon("AK47", "no-such-item");
  ASSERT_EQ(Held(), (std::vector<std::string>{"AK47"}));
  EXPECT_EQ(manager_->CurrentWeapon()->skin, database_->LoadWeaponSkin(Record(Name::AK47)));
}

TEST_F(WeaponManagerTest, RemoveAllWeaponsTellsOnlyWhenSomethingWasHeld) {
  manager_->RemoveAllWeapons();
  EXPECT_EQ(removals_, 0);
  EXPECT_TRUE(selections_.empty());
  manager_->AddWeapon(Name::Kabar);
  manager_->AddWeapon(Name::AK47);
  manager_->RemoveAllWeapons();
  // Two weapons were held but the event is sent once for the whole call, not once per weapon.
  EXPECT_EQ(removals_, 1);
  EXPECT_FALSE(manager_->HaveWeapons());
  EXPECT_EQ(Current(), "none");
}

TEST_F(WeaponManagerTest, RemovingTheCurrentWeaponLeavesNoneSelected) {
  manager_->AddWeapon(Name::Kabar);
  manager_->AddWeapon(Name::AK47);
  manager_->RemoveWeapon(*manager_->CurrentWeapon());
  EXPECT_EQ(Current(), "none");
  EXPECT_EQ(Held(), (std::vector<std::string>{"Kabar"}));
  // Kabar is still held, but with no current weapon there is no place to step from, so the answer
  // is null.
  EXPECT_EQ(manager_->GetNextWeapon(), nullptr);
}

TEST_F(WeaponManagerTest, VisibilityHidesTheCurrentWeaponAndSelectingShowsItAgain) {
  manager_->AddWeapon(Name::AK47);
  // The weapon stays current while hidden, which is why CurrentWeapon() can still be dereferenced,
  // yet listeners are told "none".
  manager_->HideShowWeapon();
  EXPECT_FALSE(manager_->WeaponVisibility());
  EXPECT_FALSE(manager_->CurrentWeapon()->firstPersonWeapon->gameObject().activeSelf());
  EXPECT_EQ(selections_.back(), "none");
  // The weapon is already held, so this only selects it, and selecting undoes the hiding.
  manager_->AddWeapon(Name::AK47);
  EXPECT_TRUE(manager_->CurrentWeapon()->firstPersonWeapon->gameObject().activeSelf());
}

TEST_F(WeaponManagerTest, ThirdPersonModelsFollowANewHandMount) {
  manager_->AddWeapon(Name::AK47);
  engine::GameObject& hand = device_.CreateObject("ModelHand");
  manager_->SetThirdPersonHolder(nullptr, glm::vec3(1.0f));
  EXPECT_NE(manager_->thirdPersonHolder.Get(), &hand.transform());
  manager_->SetThirdPersonHolder(&hand.transform(), glm::vec3(0.0f, 0.1f, 0.0f));
  // The model existed before the mount changed, so it has to be moved to the new hand; applying
  // the mount only to weapons added later would fail here.
  EXPECT_EQ(manager_->CurrentWeapon()->thirdPersonWeapon->gameObject().parent(), &hand);
}

}  // namespace
}  // namespace tavro::game::testing
