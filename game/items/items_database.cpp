/*
 * Answers which catalogue items exist, which are free and which the player owns, and keeps the
 * chosen skins and knife in saved preferences. The constructor runs LoadItems, which flattens the
 * catalogue into the full and the free list; LoadMyItems then maps the backend inventory onto the
 * same records. Ownership is judged from the free and owned lists, so bought items count only once
 * LoadMyItems has run. The lists hold plain pointers, which stay valid because catalogue_ keeps
 * the records alive.
 */
#include "game/items/items_database.h"

#include <stdexcept>
#include <utility>

#include "game/account/backend.h"
#include "game/account/save_manager.h"
#include "platform/engine/device.h"
#include "platform/engine/localization/localization_store.h"

namespace tavro::game {
namespace {

// Appends every entry of a clothes array to a list of items.
template <class Clothes>
void AppendAll(std::vector<const Item*>& list, const std::vector<const Clothes*>& clothes) {
  for (const Clothes* entry : clothes) {
    if (entry != nullptr) list.push_back(entry);
  }
}

// Adds a part's first entry, or nothing for an empty part. A template, like AppendAll, because a
// vector of ClothesItem pointers does not convert to a vector of ClothesSkin pointers.
template <class Clothes>
void AppendFirst(std::vector<const Item*>& list, const std::vector<const Clothes*>& clothes) {
  if (!clothes.empty() && clothes.front() != nullptr) list.push_back(clothes.front());
}

}  // namespace

const std::string& Localization::GetFlag(int id) const {
  // Static because the function returns a reference, which must outlive the call.
  static const std::string none;
  if (flags.empty()) return none;
  const bool inRange = id >= 0 && static_cast<std::size_t>(id) < flags.size();
  return flags[inRange ? static_cast<std::size_t>(id) : 0].sprite;
}

// With no current device or no store the key itself is returned, so the caller still has something
// to show.
std::string Localization::GetTranslate(std::string_view key) {
  engine::Device* device = engine::Device::CurrentOrNull();
  if (device == nullptr) return std::string(key);
  const auto* store = device->Find<engine::LocalizationStore>();
  return store != nullptr ? store->Get(key) : std::string(key);
}

ItemsDatabase::ItemsDatabase(std::shared_ptr<const ItemCatalogue> catalogue) : catalogue_(std::move(catalogue)) {
  // Must come before LoadItems, which dereferences the catalogue.
  if (!catalogue_) throw std::invalid_argument("items database: no item catalogue was given");
  LoadItems();
}

ItemsDatabase& ItemsDatabase::Current() {
  engine::Device* device = engine::Device::CurrentOrNull();
  if (device == nullptr) throw std::logic_error("items database: no device is current");
  return device->Get<ItemsDatabase>();
}

// Clears both lists first, so it can be called again without doubling entries. myItems_ is left
// alone, and its pointers stay valid because the records do not change.
void ItemsDatabase::LoadItems() {
  allItems_.clear();
  standardItems_.clear();
  for (const auto& weapon : catalogue_->weapons) {
    for (const WeaponSkin* skin : weapon->skins) allItems_.push_back(skin);
    // Primary and secondary weapons and the Kabar give away their first skin. Any other melee
    // weapon adds its skins to allItems_ only, so it has to be owned to be available.
    const bool free = weapon->weaponClass != WeaponData::Class::Melee || weapon->weaponName == WeaponData::Name::Kabar;
    if (free && !weapon->skins.empty()) standardItems_.push_back(weapon->skins.front());
  }
  for (const CharacterCustomization* character : catalogue_->characters) {
    AppendAll(allItems_, character->hat);
    AppendAll(allItems_, character->skin);
    // All skin entries are free, unlike hat, body, pants and shoes, where just the first is.
    // Dances add nothing to the free list.
    AppendAll(standardItems_, character->skin);
    AppendAll(allItems_, character->body);
    AppendAll(allItems_, character->pants);
    AppendAll(allItems_, character->shoes);
    AppendAll(allItems_, character->dance);
    allItems_.push_back(character);
    standardItems_.push_back(character);
    AppendFirst(standardItems_, character->hat);
    AppendFirst(standardItems_, character->body);
    AppendFirst(standardItems_, character->pants);
    AppendFirst(standardItems_, character->shoes);
  }
  // Cases are never free; a player has one only through the inventory.
  for (const Case* box : catalogue_->cases) allItems_.push_back(box);
}

void ItemsDatabase::LoadMyItems() {
  LoadItems();
  myItems_.clear();
  // A reference to the backend's own list, so clearing and filling it here changes what its other
  // users see.
  auto& instances = Backend::sortedListInstances();
  instances.clear();
  for (const auto& instance : Backend::Inventory()) {
    // Both lists grow together or not at all, which keeps their indices matched. With three
    // instances of which the second has an unknown id, each list gets two entries, and index 1
    // means the third instance in both.
    if (const Item* item = GetItem(instance.itemId)) {
      instances.push_back(instance.itemInstanceId);
      myItems_.push_back(item);
    }
  }
}

// Compares ids and not pointers, so an id from saved preferences can be tested directly.
bool ItemsDatabase::HaveThisItem(std::string_view serverId) const {
  for (const auto* list : {&standardItems_, &myItems_}) {
    for (const Item* item : *list) {
      if (item->serverId == serverId) return true;
    }
  }
  return false;
}

bool ItemsDatabase::HaveThisItem(const Item& item) const { return HaveThisItem(item.serverId); }

const Item* ItemsDatabase::GetItem(std::string_view serverId) const {
  for (const Item* item : allItems_) {
    if (item->serverId == serverId) return item;
  }
  return nullptr;
}

// An unknown id gives the first character, so callers need no null check; only an empty catalogue
// throws.
const CharacterCustomization& ItemsDatabase::GetCharacter(std::string_view serverId) const {
  const auto& characters = catalogue_->characters;
  if (characters.empty()) throw std::logic_error("items database: the catalogue holds no character");
  for (const CharacterCustomization* character : characters) {
    if (character->serverId == serverId) return *character;
  }
  return *characters.front();
}

// Searches the owned items by display name, not by id, so a case the player does not own gives
// null.
const Case* ItemsDatabase::GetCase(std::string_view name) const {
  for (const Item* item : myItems_) {
    if (item->type == Item::ItemType::Case && item->Name() == name) return dynamic_cast<const Case*>(item);
  }
  return nullptr;
}

glm::vec4 ItemsDatabase::GetQualityColor(Item::QualityName name) const {
  for (const auto& quality : catalogue_->itemQualitys) {
    if (quality.name == name) return quality.color;
  }
  // White, which leaves a picture unchanged when multiplied with it.
  return glm::vec4(1.0f);
}

const WeaponData* ItemsDatabase::GetWeapon(WeaponData::Name name) const {
  for (const auto& weapon : catalogue_->weapons) {
    if (weapon->weaponName == name) return weapon.get();
  }
  return nullptr;
}

// Several weapons can share a class; this gives the first in catalogue order, GetWeaponsOfClass
// gives them all.
const WeaponData* ItemsDatabase::GetWeapon(WeaponData::Class weaponClass) const {
  for (const auto& weapon : catalogue_->weapons) {
    if (weapon->weaponClass == weaponClass) return weapon.get();
  }
  return nullptr;
}

std::vector<const WeaponData*> ItemsDatabase::GetWeaponsOfClass(WeaponData::Class weaponClass) const {
  std::vector<const WeaponData*> found;
  for (const auto& weapon : catalogue_->weapons) {
    if (weapon->weaponClass == weaponClass) found.push_back(weapon.get());
  }
  return found;
}

const WeaponSkin* ItemsDatabase::GetFirstAvailableSkin(const WeaponData& weapon) const {
  for (const WeaponSkin* skin : weapon.skins) {
    if (HaveThisItem(*skin)) return skin;
  }
  // A result does not prove ownership: with no skin owned this still returns the standard look.
  // IsWeaponAvailable answers that question.
  return weapon.skins.empty() ? nullptr : weapon.skins.front();
}

bool ItemsDatabase::IsWeaponAvailable(const WeaponData& weapon) const {
  for (const WeaponSkin* skin : weapon.skins) {
    if (HaveThisItem(*skin)) return true;
  }
  return false;
}

// Call it after LoadMyItems. Before that a bought skin looks unowned, and the fallback would
// overwrite the player's stored choice.
const WeaponSkin* ItemsDatabase::LoadWeaponSkin(const WeaponData& weapon) {
  const std::string key(NameOf(weapon.weaponName));
  if (SaveManager::isSaved(key, true)) {
    const std::string stored = SaveManager::GetString(key, "", true);
    // A stored id of another weapon's skin (an edited preference file) would
    // dress this weapon in a texture made for a different model.
    const auto* skin = dynamic_cast<const WeaponSkin*>(GetItem(stored));
    // The cast gives null for an unknown id or another kind of item; the other tests demand that
    // the skin is owned and belongs to this very weapon.
    if (skin != nullptr && HaveThisItem(stored) && weapon.HaveThisSkin(skin)) return skin;
  }
  const WeaponSkin* fallback = GetFirstAvailableSkin(weapon);
  if (fallback != nullptr) SaveManager::SaveString(key, fallback->serverId, true);
  return fallback;
}

// The choice is stored as the enum's number, so renumbering WeaponData::Name would change what
// saved values mean.
WeaponData::Name ItemsDatabase::SelectedKnife() const {
  const int stored =
      SaveManager::GetInt(NameOf(WeaponData::Type::Knife), static_cast<int>(WeaponData::Name::Kabar), true);
  const auto name = static_cast<WeaponData::Name>(stored);
  // A stored value that names no weapon falls back to the default knife.
  return NameOf(name).empty() ? WeaponData::Name::Kabar : name;
}

void ItemsDatabase::SaveSelectedKnife(WeaponData::Name name) {
  SaveManager::SaveInt(NameOf(WeaponData::Type::Knife), static_cast<int>(name), true);
}

// A plain ratio without clamping: 45 of 90 gives 0.5, and 120 of 100 gives 1.2. maxValue must not
// be zero.
float ItemsDatabase::GetFillAmmount(float currentValue, float maxValue) { return currentValue / maxValue; }

const std::vector<const CharacterCustomization*>& ItemsDatabase::Characters() const { return catalogue_->characters; }

// Builds a new list on each call, since the catalogue holds weapons by unique_ptr and that
// ownership must not leave it.
std::vector<const WeaponData*> ItemsDatabase::Weapons() const {
  std::vector<const WeaponData*> weapons;
  weapons.reserve(catalogue_->weapons.size());
  for (const auto& weapon : catalogue_->weapons) weapons.push_back(weapon.get());
  return weapons;
}

}  // namespace tavro::game
