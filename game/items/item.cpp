/*
 * Finds a character's clothes by part. GetClothes picks the array, and GetItem and HaveType both
 * build on it, so its switch alone decides what counts as a part.
 */
#include "game/items/item.h"

namespace tavro::game {

std::optional<std::vector<const ClothesSkin*>> CharacterCustomization::GetClothes(ClothesType type) const {
  switch (type) {
    // Hats are stored as ClothesItem pointers, so the array is rebuilt as base class pointers; the
    // other parts are plain copies.
    case ClothesType::hat: return std::vector<const ClothesSkin*>(hat.begin(), hat.end());
    case ClothesType::skin: return skin;
    case ClothesType::body: return body;
    case ClothesType::pants: return pants;
    case ClothesType::shoes: return shoes;
    case ClothesType::dance: return dance;
    case ClothesType::character: break;
  }
  return std::nullopt;
}

const ClothesSkin* CharacterCustomization::GetItem(ClothesType type, int id) const {
  const auto clothes = GetClothes(type);
  if (!clothes || clothes->empty()) return nullptr;
  // A stored index from an older catalogue, or a negative one, shows the first entry.
  const bool inRange = id >= 0 && static_cast<std::size_t>(id) < clothes->size();
  // The copied array ends with this call, but the record belongs to the catalogue and outlives it.
  return (*clothes)[inRange ? static_cast<std::size_t>(id) : 0];
}

bool CharacterCustomization::HaveType(ClothesType type) const {
  const auto clothes = GetClothes(type);
  return clothes && !clothes->empty();
}

}  // namespace tavro::game
