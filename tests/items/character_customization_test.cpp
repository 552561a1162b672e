/*
 * Checks how a character's parts are looked up by type and index, including indexes out of range
 * and types that have no part list.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/items/item.h"

namespace tavro::game::testing {
namespace {

using ClothesType = CharacterCustomization::ClothesType;

TEST(CharacterCustomizationTest, PartsAreReadByTypeAndIndex) {
  ClothesItem cap;
  ClothesItem crown;
  ClothesSkin jeans;
  CharacterCustomization guy;
  guy.hat = {&cap, &crown};
  guy.pants = {&jeans};

  struct Case {
    ClothesType type;
    int id;
    const ClothesSkin* expected;
  };
  // The hat list has indexes 0 and 1, so 2 and -1 both fall back to the first hat; an empty part
  // or a type without a list gives null.
  const std::vector<Case> cases = {
      {ClothesType::hat, 1, &crown},
      {ClothesType::hat, 2, &cap},
      {ClothesType::hat, -1, &cap},
      {ClothesType::pants, 0, &jeans},
      {ClothesType::dance, 0, nullptr},
      {ClothesType::character, 0, nullptr},
      {static_cast<ClothesType>(9), 0, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(guy.GetItem(c.type, c.id), c.expected) << static_cast<int>(c.type) << "/" << c.id;
  }

  EXPECT_TRUE(guy.HaveType(ClothesType::hat));
  EXPECT_FALSE(guy.HaveType(ClothesType::dance)) << "an empty part";
  EXPECT_FALSE(guy.HaveType(ClothesType::character));
  EXPECT_EQ(guy.GetClothes(ClothesType::hat)->size(), 2u);
  EXPECT_TRUE(guy.GetClothes(ClothesType::dance)->empty());
  // No value means the type is no part at all, while an empty list means a part without items.
  EXPECT_FALSE(guy.GetClothes(ClothesType::character).has_value());
}

}  // namespace
}  // namespace tavro::game::testing
