#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "game/items/item.h"
#include "game/items/items_database.h"
#include "platform/engine/content/content_reader.h"

namespace tavro::game {

// Builds an ItemCatalogue from content files: owns every record it reads,
// refuses an id used twice, and remembers where each id was written so that
// later checks can point an author at the record at fault.
class CatalogueBuilder {
 public:
  // A catalogue record and the content value of its id.
  struct Origin {
    const Item* item;
    engine::ContentValue serverId;
  };

  CatalogueBuilder();

  ItemCatalogue& Catalogue() { return *catalogue_; }
  const ItemCatalogue& Catalogue() const { return *catalogue_; }
  const std::vector<Origin>& Origins() const { return origins_; }
  // The record with this id, or null.
  const Item* Find(std::string_view serverId) const;

  // Reads the members every item has: assetName, serverId, itemName, icon, quality.
  void ReadItemFields(const engine::ContentObject& object, Item& record, Item::ItemType type);

  // One skin or hat record, whose members are the item's own plus a
  // texture (and a hat's model); any other member is refused.
  template <class Record>
  const Record* ReadRecord(const engine::ContentValue& value, Item::ItemType type) {
    const engine::ContentObject object = value.AsObject();
    auto record = std::make_unique<Record>();
    ReadItemFields(object, *record, type);
    if constexpr (std::is_base_of_v<Skin, Record>) record->texture = object.String("texture");
    if constexpr (std::is_base_of_v<ClothesItem, Record>) record->model = object.String("model");
    object.RejectUnknownMembers();
    return Keep(std::move(record));
  }

  template <class Record>
  const Record* Keep(std::unique_ptr<Record> record) {
    const Record* kept = record.get();
    catalogue_->records.push_back(std::move(record));
    return kept;
  }

  std::shared_ptr<const ItemCatalogue> Finish() { return std::move(catalogue_); }

 private:
  std::unique_ptr<ItemCatalogue> catalogue_;
  std::vector<Origin> origins_;
  std::map<std::string, std::size_t, std::less<>> originById_;
};

// Enumeration names as content spells them.
inline constexpr engine::EnumName<Item::QualityName> kQualityNames[] = {
    {"Custom", Item::QualityName::Custom},
    {"Industrial", Item::QualityName::Industrial},
    {"Special", Item::QualityName::Special},
    {"Restiracted", Item::QualityName::Restiracted},
    {"Classified", Item::QualityName::Classified},
    {"Covert", Item::QualityName::Covert},
    {"Rare", Item::QualityName::Rare},
    {"Contraband", Item::QualityName::Contraband},
};

inline constexpr engine::EnumName<Item::ItemType> kItemTypeNames[] = {
    {"WeaponSkin", Item::ItemType::WeaponSkin},   {"ClothesSkin", Item::ItemType::ClothesSkin},
    {"ClothesItem", Item::ItemType::ClothesItem}, {"Case", Item::ItemType::Case},
    {"Character", Item::ItemType::Character},
};

std::string_view NameOf(Item::ItemType type);
// The quality as content spells it ("Covert").
std::string_view NameOf(Item::QualityName quality);

}  // namespace tavro::game
