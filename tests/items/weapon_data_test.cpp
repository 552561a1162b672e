/*
 * Tests weapon lookups, first on small hand-made weapons and then on the shipped catalogue. The
 * hand-made part fixes the rules: the first match in list order wins, a miss gives null, and names
 * match exactly. The last test shows what the first-match rule means for the shipped order.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/items/item.h"
#include "game/items/items_database.h"
#include "game/items/weapon_data.h"
#include "items_test_support.h"

namespace tavro::game::testing {
namespace {

WeaponSkin MakeSkin(std::string assetName, std::string serverId) {
  WeaponSkin skin;
  skin.assetName = std::move(assetName);
  skin.serverId = std::move(serverId);
  return skin;
}

// Stores pointers to the skins, not copies, so the skins must outlive the returned weapon.
WeaponData MakeWeapon(WeaponData::Name name, WeaponData::Class weaponClass, std::vector<const WeaponSkin*> skins) {
  WeaponData weapon;
  weapon.weaponName = name;
  weapon.weaponClass = weaponClass;
  weapon.skins = std::move(skins);
  return weapon;
}

TEST(WeaponDataTest, LookupsReturnTheFirstMatchOrNull) {
  const WeaponData glock = MakeWeapon(WeaponData::Name::Glock, WeaponData::Class::Secondary, {});
  const WeaponData usp = MakeWeapon(WeaponData::Name::USP, WeaponData::Class::Secondary, {});
  const WeaponData ak = MakeWeapon(WeaponData::Name::AK47, WeaponData::Class::Primary, {});
  const WeaponDataBase base{{&glock, &usp, &ak}};

  // Both Glock and USP are secondary; Glock comes first in the base and so stands for the class.
  EXPECT_EQ(base.Weapon(WeaponData::Class::Secondary), &glock);
  EXPECT_EQ(base.Weapon(WeaponData::Class::Primary), &ak);
  EXPECT_EQ(base.Weapon(WeaponData::Class::Melee), nullptr);
  EXPECT_EQ(base.Weapon(WeaponData::Name::USP), &usp);
  EXPECT_EQ(base.Weapon(WeaponData::Name::AWP), nullptr);
}

TEST(WeaponDataTest, SkinsAreMatchedByExactNameOrByIdentity) {
  const WeaponSkin akDefault = MakeSkin("Default", "AK47_Default");
  const WeaponSkin akTiger = MakeSkin("Tiger", "AK47_Tiger");
  const WeaponSkin m4Default = MakeSkin("Default", "M4_Default");
  const WeaponData ak = MakeWeapon(WeaponData::Name::AK47, WeaponData::Class::Primary, {&akDefault, &akTiger});

  EXPECT_TRUE(ak.HaveThisSkin("Tiger"));
  EXPECT_FALSE(ak.HaveThisSkin("tiger"));
  // Two skins in this test are named "Default". The lookup searches only this weapon's list, so it
  // finds the AK47 one.
  EXPECT_EQ(ak.GetWeaponSkin("Default"), &akDefault);
  EXPECT_EQ(ak.GetWeaponSkin("Dragon"), nullptr);
  // The casts choose the pointer overload, which compares identity. A null pointer is a valid
  // question there and answers false.
  EXPECT_TRUE(ak.HaveThisSkin(static_cast<const Skin*>(&akTiger)));
  EXPECT_FALSE(ak.HaveThisSkin(static_cast<const Skin*>(&m4Default))) << "same name, another weapon's skin";
  EXPECT_FALSE(ak.HaveThisSkin(static_cast<const Skin*>(nullptr)));
}

TEST(WeaponDataTest, NamesRoundTripExactly) {
  // Covers the values 0 to 15; raise the bound when a name with a higher value is added.
  for (int value = 0; value < 16; ++value) {
    const auto name = static_cast<WeaponData::Name>(value);
    EXPECT_EQ(ParseWeaponName(NameOf(name)), name) << value;
  }
  EXPECT_EQ(NameOf(WeaponData::Name::Kabar), "Kabar");
  EXPECT_EQ(NameOf(WeaponData::Type::Knife), "Knife");
  // Parsing is case-sensitive, and a failure is an empty optional rather than some default weapon.
  EXPECT_EQ(ParseWeaponName("ak47"), std::nullopt);
  EXPECT_EQ(ParseWeaponName(""), std::nullopt);
}

// The catalogue's order decides which weapon stands for a class.
TEST(WeaponDataTest, TheShippedCatalogueOrderPicksTheClassWeapons) {
  // Catalogue lookups work without a device or an inventory, so the database is built directly.
  const ItemsDatabase database(ShippedCatalogue());
  EXPECT_EQ(database.GetWeapon(WeaponData::Class::Primary)->weaponName, WeaponData::Name::AK47);
  EXPECT_EQ(database.GetWeapon(WeaponData::Class::Secondary)->weaponName, WeaponData::Name::Glock);
  EXPECT_EQ(database.GetWeapon(WeaponData::Class::Melee)->weaponName, WeaponData::Name::Kabar);
  std::vector<WeaponData::Name> knives;
  for (const WeaponData* weapon : database.GetWeaponsOfClass(WeaponData::Class::Melee)) {
    knives.push_back(weapon->weaponName);
  }
  // The vectors compare in order, so moving a knife in the catalogue fails here, even if Kabar
  // stays first.
  EXPECT_EQ(knives, (std::vector<WeaponData::Name>{WeaponData::Name::Kabar, WeaponData::Name::Karambit,
                                                   WeaponData::Name::Hunter, WeaponData::Name::Rampage,
                                                   WeaponData::Name::Butterfly}));
}

}  // namespace
}  // namespace tavro::game::testing
