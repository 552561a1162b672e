#pragma once

#include <string_view>

#include "game/items/item.h"

namespace tavro::game {

// The clothes type's enumerator name ("hat", ..., "character"): part of the
// per-user keys of the chosen clothes and of the preview's material names.
[[nodiscard]] std::string_view ClothesTypeName(CharacterCustomization::ClothesType type);

}  // namespace tavro::game
