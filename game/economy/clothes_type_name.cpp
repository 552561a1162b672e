/*
 * Maps a clothes type to its fixed text through one switch.
 */
#include "game/economy/clothes_type_name.h"

namespace tavro::game {

std::string_view ClothesTypeName(CharacterCustomization::ClothesType type) {
  using Type = CharacterCustomization::ClothesType;
  switch (type) {
    case Type::hat: return "hat";
    case Type::skin: return "skin";
    case Type::body: return "body";
    case Type::pants: return "pants";
    case Type::shoes: return "shoes";
    case Type::dance: return "dance";
    case Type::character: return "character";
  }
  // Reached only by a value outside the listed enumerators, such as a cast integer.
  return "";
}

}  // namespace tavro::game
