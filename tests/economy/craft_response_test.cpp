/*
 * Checks how CraftResponse turns a JSON grant into a typed record and when it refuses. ItemId is
 * the one member that must be readable; an optional member of the wrong type falls back to an
 * empty string, false, zero or no value. Reading a list applies the same rule to its grants.
 */
#include "game/economy/craft_response.h"

#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tavro::game::testing {
namespace {

using nlohmann::json;

TEST(CraftResponse, AGrantIsReadWhateverTheOtherMembersLookLike) {
  const json record = {{"ItemId", "AK47_Dragon"},         {"ItemInstanceId", 17},     {"Result", "yes"},
                       {"PurchaseDate", "soon"},          {"RemainingUses", "three"}, {"CatalogVersion", nullptr},
                       {"DisplayName", {1, 2}},           {"UnitPrice", 1.5},         {"PlayFabId", "P1"},
                       {"Unexpected", {{"nested", true}}}};
  const CraftResponse read = CraftResponse::FromJson(record);
  EXPECT_EQ(read.ItemId, "AK47_Dragon");
  EXPECT_EQ(read.ItemInstanceId, "");
  EXPECT_FALSE(read.Result);
  EXPECT_FALSE(read.PurchaseDate.has_value());
  EXPECT_EQ(read.RemainingUses, 0);
  EXPECT_EQ(read.DisplayName, "");
  // A fraction is not cut down to a whole number: 1.5 reads as 0, not 1.
  EXPECT_EQ(read.UnitPrice, 0);
  EXPECT_EQ(read.PlayFabId, "P1");

  const CraftResponse full = CraftResponse::FromJson(
      {{"ItemId", "M4_Tiger"}, {"ItemInstanceId", "i-9"}, {"Result", true}, {"RemainingUses", 2}, {"UnitPrice", 80}});
  EXPECT_EQ(full.ItemInstanceId, "i-9");
  EXPECT_TRUE(full.Result);
  EXPECT_EQ(full.RemainingUses, 2);
  EXPECT_EQ(full.UnitPrice, 80);
}

TEST(CraftResponse, AGrantWithoutAReadableItemIdIsRefused) {
  // Absent, null, empty and numeric ids are all refused, and so is an array that merely contains
  // the text ItemId.
  const json records[] = {
      json::object(), {{"ItemId", nullptr}}, {{"ItemId", ""}}, {{"ItemId", 12}}, json::array({"ItemId"}),
  };
  for (const json& record : records) {
    EXPECT_THROW((void)CraftResponse::FromJson(record), std::invalid_argument) << record.dump();
  }
  EXPECT_THROW((void)CraftResponse::ListFromJson({{"ItemId", "A"}}), std::invalid_argument) << "not a list";
  // The first grant is valid, so the throw shows that one bad entry rejects the whole list instead
  // of being skipped.
  EXPECT_THROW((void)CraftResponse::ListFromJson(json::array({{{"ItemId", "A"}}, json::object()})),
               std::invalid_argument)
      << "one unreadable grant of several";
}

}  // namespace
}  // namespace tavro::game::testing
