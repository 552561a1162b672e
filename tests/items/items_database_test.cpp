/*
 * Checks the items database against the shipped catalogue on a device where "ann" is signed in.
 * Tests about ownership fill the inventory through Own, which also rebuilds the database's owned
 * lists, and then ask what is owned or available. The chosen skin and knife come from SaveManager
 * instead, so those tests write the stored value first and watch how the database falls back when
 * it cannot be used. The last test needs no device and checks a flag lookup on a Localization
 * built by hand.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/account/backend.h"
#include "game/account/save_manager.h"
#include "game/items/items_database.h"
#include "items_test_support.h"
#include "platform/engine/device.h"

namespace tavro::game::testing {
namespace {

// The shipped catalogue on a signed-in device.
class ItemsDatabaseTest : public CatalogueDeviceTest {
 protected:
  ItemsDatabaseTest() : CatalogueDeviceTest(ShippedCatalogue()) {}

  // Dereferences the lookup without a check, so pass only names that the catalogue holds.
  const WeaponData& Weapon(WeaponData::Name name) const { return *database_->GetWeapon(name); }

  // Keeps order and repeats, so comparing the result also checks the sequence and the one entry
  // per instance.
  static std::vector<std::string> Ids(const std::vector<const Item*>& items) {
    std::vector<std::string> ids;
    for (const Item* item : items) ids.push_back(item->serverId);
    return ids;
  }
};

TEST_F(ItemsDatabaseTest, AnEmptyInventoryOwnsExactlyTheStandardItems) {
  Own({});
  // Standard items count as owned without being listed here: MyItems holds only what the inventory
  // brings.
  EXPECT_TRUE(database_->MyItems().empty());

  // Every gun's standard look and the default knife; each character with its
  // skin colours and its first hat, body, pants and shoes.
  std::set<std::string> expected = {"M4_Default",    "AK47_Default",   "AUG_Default",       "MP5_Default",
                                    "AWP_Default",   "M60_Default",    "Remington_Default", "USP_Default",
                                    "Glock_Default", "Magnum_Default", "Deagle_Default",    "Kabar_Default"};
  // Seven parts and the character itself make 8 ids for each of the two, so 16 here and 12 weapon
  // skins above: 28 in total.
  for (const std::string character : {"Guy", "Girl"}) {
    for (const std::string part :
         {"Skin_Light", "Skin_Tan", "Skin_Dark", "Hat_Cap", "Body_Tshirt", "Pants_Jeans", "Shoes_Sneakers"}) {
      expected.insert(character + "_" + part);
    }
    expected.insert("Character_" + character);
  }

  std::set<std::string> owned;
  // Walking the whole catalogue makes an item that is wrongly owned fail the comparison just as a
  // missing one does.
  for (const Item* item : database_->AllItems()) {
    if (database_->HaveThisItem(*item)) owned.insert(item->serverId);
  }
  EXPECT_EQ(owned, expected);
  EXPECT_FALSE(database_->HaveThisItem("Karambit_Default")) << "other knives are bought";
  EXPECT_FALSE(database_->HaveThisItem("Guy_Dance_Floss")) << "dances are never free";
}

TEST_F(ItemsDatabaseTest, OwnedItemsFollowTheInventoryOnePerInstance) {
  // The bundle takes position 1 and so uses up "instance-1", but it has no catalogue entry and
  // drops out of both lists. The item list and the instance list must keep the same length and
  // order.
  Own({"AK47_Neon", "starter_pack", "AK47_Neon"});
  EXPECT_EQ(Ids(database_->MyItems()), (std::vector<std::string>{"AK47_Neon", "AK47_Neon"}));
  EXPECT_EQ(Backend::sortedListInstances(), (std::vector<std::string>{"instance-0", "instance-2"}));
  EXPECT_TRUE(database_->HaveThisItem("AK47_Neon"));
  EXPECT_EQ(database_->GetItem("starter_pack"), nullptr) << "bundles are server-only";

  // A reload rebuilds the lists rather than adding to them.
  database_->LoadMyItems();
  EXPECT_EQ(database_->MyItems().size(), 2u);
  EXPECT_EQ(Backend::sortedListInstances().size(), 2u);
}

TEST_F(ItemsDatabaseTest, CasesAreFoundByIdAlwaysAndByNameOnlyWhenOwned) {
  const Item* knives = database_->GetItem("case_knives");
  ASSERT_NE(knives, nullptr);
  EXPECT_EQ(knives->Type(), Item::ItemType::Case);
  // The cast shows that the object really is a Case, which the Type() tag alone does not prove.
  ASSERT_NE(dynamic_cast<const Case*>(knives), nullptr);
  EXPECT_FALSE(dynamic_cast<const Case*>(knives)->content.empty());

  Own({});
  EXPECT_EQ(database_->GetCase("Knife Case"), nullptr);
  Own({"case_knives"});
  // Compares pointers: the lookup by name must give the catalogue's own object, not a copy.
  EXPECT_EQ(database_->GetCase("Knife Case"), knives);
  EXPECT_EQ(database_->GetCase("case_knives"), nullptr) << "by name, not by id";
  EXPECT_EQ(database_->GetCase("Weapon Case"), nullptr);
}

TEST_F(ItemsDatabaseTest, TheSelectedSkinFallsBackToAnOwnedOneAndIsStored) {
  struct Case {
    const char* what;
    WeaponData::Name weapon;
    std::vector<std::string> owned;
    const char* stored;  // nullptr: nothing stored
    const char* expected;
  };
  // With Karambit_Doppler stored and only Karambit_Fade owned, the result is Fade. With nothing
  // owned the default is still returned, although it is not free, so the caller gets a skin in
  // either case.
  const std::vector<Case> cases = {
      {"owned selection", WeaponData::Name::AK47, {"AK47_Dragon"}, "AK47_Dragon", "AK47_Dragon"},
      {"traded away", WeaponData::Name::AK47, {}, "AK47_Dragon", "AK47_Default"},
      {"first owned knife skin", WeaponData::Name::Karambit, {"Karambit_Fade"}, "Karambit_Doppler", "Karambit_Fade"},
      {"nothing owned or stored", WeaponData::Name::Karambit, {}, nullptr, "Karambit_Default"},
      {"another weapon's skin", WeaponData::Name::AK47, {"Glock_Neon"}, "Glock_Neon", "AK47_Default"},
      {"unknown id", WeaponData::Name::M4, {}, "M4_Rainbow", "M4_Default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string key(NameOf(c.weapon));
    // The cases share one device and some share a key. Without this, "nothing owned or stored"
    // would start with the Karambit_Fade that the earlier Karambit case left behind.
    SaveManager::Delete(key, true);
    if (c.stored != nullptr) SaveManager::SaveString(key, c.stored, true);
    Own(c.owned);

    const WeaponSkin* skin = database_->LoadWeaponSkin(Weapon(c.weapon));
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->serverId, c.expected);
    // The fallback is written back: a stored AK47_Dragon that is no longer owned is replaced by
    // AK47_Default.
    EXPECT_EQ(SaveManager::GetString(key, "", true), c.expected);
    // Passing false takes the key as it stands, so this finds "annAK47", the form in which a
    // per-user key is kept.
    EXPECT_TRUE(SaveManager::isSaved("ann" + key, false)) << "stored for the signed-in user";
  }
}

TEST_F(ItemsDatabaseTest, LookupsOutsideTheCatalogueFallBack) {
  EXPECT_EQ(database_->GetItem("M4_Rainbow"), nullptr);
  EXPECT_EQ(&database_->GetCharacter("Character_Nobody"), database_->Characters().front());
  EXPECT_EQ(database_->GetCharacter("Character_Girl").serverId, "Character_Girl");
  // An undefined quality gives opaque white. The next check needs a real quality with another
  // colour, or the fallback could not be told apart.
  EXPECT_EQ(database_->GetQualityColor(static_cast<Item::QualityName>(42)), glm::vec4(1.0f));
  EXPECT_NE(database_->GetQualityColor(Item::QualityName::Covert), glm::vec4(1.0f));
}

TEST_F(ItemsDatabaseTest, TheSelectedKnifeIsKabarUnlessAnotherIsStored) {
  EXPECT_EQ(database_->SelectedKnife(), WeaponData::Name::Kabar);
  SaveManager::SaveInt("Knife", static_cast<int>(WeaponData::Name::Butterfly), true);
  EXPECT_EQ(database_->SelectedKnife(), WeaponData::Name::Butterfly);
  // A stored number that is no knife counts as nothing stored.
  SaveManager::SaveInt("Knife", 99, true);
  EXPECT_EQ(database_->SelectedKnife(), WeaponData::Name::Kabar);
}

TEST_F(ItemsDatabaseTest, AWeaponIsAvailableWhenAnyOfItsSkinsIsOwned) {
  Own({"Butterfly_Doppler"});
  EXPECT_TRUE(database_->IsWeaponAvailable(Weapon(WeaponData::Name::Butterfly)));
  // The default Butterfly skin is not owned, so the search has to pass over it. Kabar below is
  // available through its free default, though the inventory lacks it.
  EXPECT_EQ(database_->GetFirstAvailableSkin(Weapon(WeaponData::Name::Butterfly))->serverId, "Butterfly_Doppler");
  EXPECT_FALSE(database_->IsWeaponAvailable(Weapon(WeaponData::Name::Hunter)));
  EXPECT_TRUE(database_->IsWeaponAvailable(Weapon(WeaponData::Name::Kabar)));
}

TEST(LocalizationTest, AFlagOutOfRangeGivesTheFirstFlag) {
  Localization localization;
  for (const char* sprite : {"a", "b", "c", "d", "e"}) localization.flags.push_back({sprite, sprite});
  // Five flags have indexes 0 to 4, so 5 is the first one past the end and -1 the first below the
  // start.
  const std::vector<std::pair<int, std::string>> cases = {{0, "a"}, {4, "e"}, {5, "a"}, {99, "a"}, {-1, "a"}};
  for (const auto& [id, sprite] : cases) EXPECT_EQ(localization.GetFlag(id), sprite) << "flag " << id;
}

}  // namespace
}  // namespace tavro::game::testing
