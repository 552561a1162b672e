/*
 * Turns weapon enumerators into text and back, and searches weapon and skin lists. The names sit
 * in constant tables whose literals the returned views point into, so the views stay valid for the
 * whole run. The searches skip null entries, and the first match in list order wins. A miss comes
 * back as an empty view, an empty optional, a null pointer or false.
 */
#include "game/items/weapon_data.h"

#include <array>
#include <utility>

#include "game/items/item.h"

namespace tavro::game {
namespace {

// Both directions read this table, so a weapon without a pair here has no text and cannot be
// parsed.
constexpr std::array<std::pair<WeaponData::Name, std::string_view>, 16> kWeaponNames = {{
    {WeaponData::Name::M4, "M4"},
    {WeaponData::Name::AK47, "AK47"},
    {WeaponData::Name::AUG, "AUG"},
    {WeaponData::Name::MP5, "MP5"},
    {WeaponData::Name::AWP, "AWP"},
    {WeaponData::Name::M60, "M60"},
    {WeaponData::Name::Remington, "Remington"},
    {WeaponData::Name::USP, "USP"},
    {WeaponData::Name::Glock, "Glock"},
    {WeaponData::Name::Magnum, "Magnum"},
    {WeaponData::Name::Kabar, "Kabar"},
    {WeaponData::Name::Karambit, "Karambit"},
    {WeaponData::Name::Hunter, "Hunter"},
    {WeaponData::Name::Rampage, "Rampage"},
    {WeaponData::Name::Butterfly, "Butterfly"},
    {WeaponData::Name::Deagle, "Deagle"},
}};

// Indexed by the enumerator's number, so the order must follow WeaponData::Type: Sniper is 7 and
// reads the last of the 8 entries.
constexpr std::array<std::string_view, 8> kTypeNames = {"None",    "Knife", "Rifle",    "Pistol",
                                                        "Shotgun", "Melee", "Revolver", "Sniper"};

}  // namespace

std::string_view NameOf(WeaponData::Name name) {
  for (const auto& [value, text] : kWeaponNames) {
    if (value == name) return text;
  }
  return {};
}

std::string_view NameOf(WeaponData::Type type) {
  // A negative value wraps to a huge index, so the single bound check covers both ends.
  const auto index = static_cast<std::size_t>(type);
  return index < kTypeNames.size() ? kTypeNames[index] : std::string_view{};
}

std::optional<WeaponData::Name> ParseWeaponName(std::string_view text) {
  for (const auto& [value, name] : kWeaponNames) {
    if (name == text) return value;
  }
  return std::nullopt;
}

bool WeaponData::HaveThisSkin(std::string_view name) const { return GetWeaponSkin(name) != nullptr; }

const WeaponSkin* WeaponData::GetWeaponSkin(std::string_view name) const {
  for (const WeaponSkin* skin : skins) {
    if (skin != nullptr && skin->assetName == name) return skin;
  }
  return nullptr;
}

bool WeaponData::HaveThisSkin(const Skin* skin) const {
  if (skin == nullptr) return false;
  for (const WeaponSkin* own : skins) {
    // Compares addresses: another skin object with the same asset name does not match.
    if (own == skin) return true;
  }
  return false;
}

const WeaponData* WeaponDataBase::Weapon(WeaponData::Name name) const {
  for (const WeaponData* weapon : weapons) {
    if (weapon != nullptr && weapon->weaponName == name) return weapon;
  }
  return nullptr;
}

// Weapons can share a class, so the order of the list decides which one is returned.
const WeaponData* WeaponDataBase::Weapon(WeaponData::Class weaponClass) const {
  for (const WeaponData* weapon : weapons) {
    if (weapon != nullptr && weapon->weaponClass == weaponClass) return weapon;
  }
  return nullptr;
}

}  // namespace tavro::game
