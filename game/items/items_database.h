#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec4.hpp>

#include "game/items/item.h"
#include "game/items/weapon_data.h"

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// The room languages' flags.
struct Localization {
  struct Flag {
    std::string name;
    std::string sprite;
  };
  std::vector<Flag> flags;

  // Flag id's picture; flag 0's when id is out of range.
  [[nodiscard]] const std::string& GetFlag(int id) const;
  // The current device's text for key in the current language.
  [[nodiscard]] static std::string GetTranslate(std::string_view key);
};

// Every record of the catalogue as content gives it: owns the items, the
// weapons and the characters; shared read-only by every device.
struct ItemCatalogue {
  struct ItemQuality {
    Item::QualityName name = Item::QualityName::Custom;
    glm::vec4 color{1.0f};
  };

  std::vector<std::unique_ptr<Item>> records;  // owns every item below
  std::vector<const CharacterCustomization*> characters;
  std::vector<std::unique_ptr<WeaponData>> weapons;
  std::vector<const Case*> cases;
  std::vector<ItemQuality> itemQualitys;
  Localization localization;
};

// A device's view of the catalogue: which items exist, which every player has
// for free, which the signed-in player owns, and the selections stored per
// user. One per device (a service), built on the shared catalogue.
class ItemsDatabase {
 public:
  explicit ItemsDatabase(std::shared_ptr<const ItemCatalogue> catalogue);

  // The current device's database; throws when the device has none.
  static ItemsDatabase& Current();

  void LoadItems();
  // LoadItems, then the owned items from the cached inventory (one entry per
  // instance, parallel to Backend::sortedListInstances()).
  void LoadMyItems();

  [[nodiscard]] bool HaveThisItem(std::string_view serverId) const;
  [[nodiscard]] bool HaveThisItem(const Item& item) const;
  [[nodiscard]] const Item* GetItem(std::string_view serverId) const;
  [[nodiscard]] const CharacterCustomization& GetCharacter(std::string_view serverId) const;
  [[nodiscard]] const Case* GetCase(std::string_view name) const;
  [[nodiscard]] glm::vec4 GetQualityColor(Item::QualityName name) const;
  [[nodiscard]] const WeaponData* GetWeapon(WeaponData::Name name) const;
  [[nodiscard]] const WeaponData* GetWeapon(WeaponData::Class weaponClass) const;
  [[nodiscard]] std::vector<const WeaponData*> GetWeaponsOfClass(WeaponData::Class weaponClass) const;
  [[nodiscard]] const WeaponSkin* GetFirstAvailableSkin(const WeaponData& weapon) const;
  [[nodiscard]] bool IsWeaponAvailable(const WeaponData& weapon) const;
  // The skin the player selected for the weapon; falls back to (and stores)
  // the first owned skin when the stored one is not owned.
  const WeaponSkin* LoadWeaponSkin(const WeaponData& weapon);
  [[nodiscard]] WeaponData::Name SelectedKnife() const;
  // Stores the knife carried into matches, where SelectedKnife reads it.
  static void SaveSelectedKnife(WeaponData::Name name);
  [[nodiscard]] static float GetFillAmmount(float currentValue, float maxValue);

  [[nodiscard]] const std::vector<const CharacterCustomization*>& Characters() const;
  [[nodiscard]] std::vector<const WeaponData*> Weapons() const;
  [[nodiscard]] const std::vector<const Item*>& MyItems() const { return myItems_; }
  [[nodiscard]] const std::vector<const Item*>& AllItems() const { return allItems_; }
  [[nodiscard]] const std::vector<const Item*>& StandardItems() const { return standardItems_; }
  [[nodiscard]] const ItemCatalogue& Catalogue() const { return *catalogue_; }

 private:
  std::shared_ptr<const ItemCatalogue> catalogue_;
  std::vector<const Item*> allItems_;
  std::vector<const Item*> standardItems_;
  std::vector<const Item*> myItems_;
};

}  // namespace tavro::game
