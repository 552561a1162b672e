#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavro::game {

// One entry of the item catalogue: a cosmetic thing the backend knows by id.
// Records are authored content, owned by the catalogue and never changed at
// run time; everyone else holds them by pointer, and identity matters (a skin
// belongs to one weapon, even when another weapon has one of the same name).
class Item {
 public:
  enum class ItemType { WeaponSkin = 0, ClothesSkin = 1, ClothesItem = 2, Case = 3, Character = 4 };
  // Rarity grades, lowest first.
  enum class QualityName {
    Custom = 0,
    Industrial = 1,
    Special = 2,
    Restiracted = 3,
    Classified = 4,
    Covert = 5,
    Rare = 6,
    Contraband = 7,
  };

  virtual ~Item() = default;

  std::string assetName;  // the record's own name in the content
  std::string serverId;   // the backend catalogue's item id
  std::string itemName;   // display name
  std::string icon;       // picture name
  QualityName quality = QualityName::Custom;
  ItemType type = ItemType::WeaponSkin;

  [[nodiscard]] ItemType Type() const { return type; }
  [[nodiscard]] QualityName Quality() const { return quality; }
  [[nodiscard]] const std::string& Icon() const { return icon; }
  [[nodiscard]] const std::string& ServerId() const { return serverId; }
  [[nodiscard]] const std::string& Name() const { return itemName; }
};

// An item that is a texture applied to a model.
class Skin : public Item {
 public:
  std::string texture;
};

// A look of one weapon; each weapon record lists its own.
class WeaponSkin : public Skin {};

// A texture variant of one part of a character.
class ClothesSkin : public Skin {};

// A piece worn on the character as a model of its own (hats).
class ClothesItem : public ClothesSkin {
 public:
  std::string model;  // template name
};

// A case and what it can hold, shown to the player.
class Case : public Item {
 public:
  std::vector<const Item*> content;
};

// A playable character with the clothes it can wear.
class CharacterCustomization : public Item {
 public:
  enum class ClothesType { hat = 0, skin = 1, body = 2, pants = 3, shoes = 4, dance = 5, character = 6 };

  std::string model;  // template name
  std::vector<const ClothesItem*> hat;
  std::vector<const ClothesSkin*> skin;
  std::vector<const ClothesSkin*> body;
  std::vector<const ClothesSkin*> pants;
  std::vector<const ClothesSkin*> shoes;
  std::vector<const ClothesSkin*> dance;
  const ClothesSkin* coloredBody = nullptr;

  // The array of a part (hat to dance); none for character or any other value.
  [[nodiscard]] std::optional<std::vector<const ClothesSkin*>> GetClothes(ClothesType type) const;
  // Entry id of a part, entry 0 when id is out of range; null when the part
  // has no entries or the type is not a part.
  [[nodiscard]] const ClothesSkin* GetItem(ClothesType type, int id) const;
  [[nodiscard]] bool HaveType(ClothesType type) const;

  [[nodiscard]] const std::string& Model() const { return model; }
  [[nodiscard]] const std::vector<const ClothesItem*>& Hat() const { return hat; }
  [[nodiscard]] const std::vector<const ClothesSkin*>& Skin() const { return skin; }
  [[nodiscard]] const std::vector<const ClothesSkin*>& Body() const { return body; }
  [[nodiscard]] const std::vector<const ClothesSkin*>& Pants() const { return pants; }
  [[nodiscard]] const std::vector<const ClothesSkin*>& Shoes() const { return shoes; }
  [[nodiscard]] const std::vector<const ClothesSkin*>& Dance() const { return dance; }
  [[nodiscard]] const ClothesSkin* ColoredBody() const { return coloredBody; }
};

}  // namespace tavro::game
