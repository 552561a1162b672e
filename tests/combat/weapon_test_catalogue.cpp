/*
 * Builds the fixed set of weapons that the combat tests share, so their numbers do not depend on
 * the shipped content. One helper fills in a weapon and its only skin, deriving template names,
 * skin id and texture from the weapon's name: AK47 gets "AK47_FirstPerson" and "AK47_standard".
 */
#include "weapon_test_catalogue.h"

#include <string>

namespace tavro::game::testing {
namespace {

WeaponData& AddWeapon(ItemCatalogue& catalogue, WeaponData::Name name, WeaponData::Type type,
                      WeaponData::Class weaponClass, GunType gunType) {
  auto record = std::make_unique<WeaponData>();
  record->weaponName = name;
  record->weaponType = type;
  record->weaponClass = weaponClass;
  const std::string text(NameOf(name));
  record->firstPersonTemplate = text + "_FirstPerson";
  record->thirdPersonTemplate = text + "_ThirdPerson";
  record->firstPerson.gunType = gunType;
  record->firstPerson.weaponName = text;
  // The match test's body hit of 40 is twice this value, so the two must change together.
  record->firstPerson.damage = 20;
  auto skin = std::make_unique<WeaponSkin>();
  skin->serverId = text + "_standard";
  skin->texture = text + "_texture";
  // The weapon keeps a plain pointer while catalogue.records owns the skin, so the pointer is
  // taken before the move empties the unique_ptr.
  record->skins.push_back(skin.get());
  catalogue.records.push_back(std::move(skin));
  catalogue.weapons.push_back(std::move(record));
  return *catalogue.weapons.back();
}

}  // namespace

std::shared_ptr<const ItemCatalogue> WeaponTestCatalogue() {
  auto catalogue = std::make_shared<ItemCatalogue>();
  using Name = WeaponData::Name;
  using Type = WeaponData::Type;
  using Class = WeaponData::Class;
  AddWeapon(*catalogue, Name::AK47, Type::Rifle, Class::Primary, GunType::MACHINE_GUN);
  AddWeapon(*catalogue, Name::M4, Type::Rifle, Class::Primary, GunType::MACHINE_GUN);
  AddWeapon(*catalogue, Name::Glock, Type::Pistol, Class::Secondary, GunType::MACHINE_GUN);
  AddWeapon(*catalogue, Name::Deagle, Type::Pistol, Class::Secondary, GunType::MACHINE_GUN);
  AddWeapon(*catalogue, Name::Remington, Type::Shotgun, Class::Primary, GunType::SHOTGUN);
  AddWeapon(*catalogue, Name::Kabar, Type::Knife, Class::Melee, GunType::KNIFE);
  return catalogue;
}

}  // namespace tavro::game::testing
