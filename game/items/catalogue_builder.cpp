/*
 * Checks the members common to all items and indexes each record by id, so that duplicates are
 * caught while reading and later checks can look records up. Names of types and qualities come
 * from the same tables that content is read with.
 */
#include "game/items/catalogue_builder.h"

namespace tavro::game {

CatalogueBuilder::CatalogueBuilder() : catalogue_(std::make_unique<ItemCatalogue>()) {}

const Item* CatalogueBuilder::Find(std::string_view serverId) const {
  const auto it = originById_.find(serverId);
  return it == originById_.end() ? nullptr : origins_[it->second].item;
}

void CatalogueBuilder::ReadItemFields(const engine::ContentObject& object, Item& record, Item::ItemType type) {
  record.type = type;
  record.assetName = object.String("assetName");
  if (record.assetName.empty()) throw object.Required("assetName").Error("must not be empty");
  const engine::ContentValue id = object.Required("serverId");
  record.serverId = id.AsString();
  if (record.serverId.empty()) throw id.Error("must not be empty");
  record.itemName = object.String("itemName");
  record.icon = object.String("icon", "");
  record.quality = object.Enum("quality", kQualityNames);

  // Inventories and stores name items by id alone, so one id must mean one record.
  if (const auto it = originById_.find(record.serverId); it != originById_.end()) {
    // The error sits at the second use of the id, while its text points to the first, so an author
    // can find both.
    const engine::ContentValue& first = origins_[it->second].serverId;
    throw id.Error("id \"" + record.serverId + "\" is already used at " + first.File() + ": " + first.Path());
  }
  // The index is taken before the push, so it is the new entry's position. The origin keeps the
  // record's address, so the caller must keep that record alive, as ReadRecord does through Keep.
  originById_.emplace(record.serverId, origins_.size());
  origins_.push_back({&record, id});
}

std::string_view NameOf(Item::ItemType type) {
  for (const auto& entry : kItemTypeNames) {
    if (entry.value == type) return entry.name;
  }
  // A value missing from the table gives an empty name.
  return {};
}

std::string_view NameOf(Item::QualityName quality) {
  for (const auto& entry : kQualityNames) {
    if (entry.value == quality) return entry.name;
  }
  return {};
}

}  // namespace tavro::game
