// The shipped case and crafting content as players meet it: what the client
// shows a case can hold is what the server's drop table draws from, rarer
// drops are less likely, and every contract the client lets a player fill
// has a recipe granting one item of the next quality up.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/economy/contract.h"
#include "game/items/item.h"
#include "items_test_support.h"
#include "services/backend/server_content.h"

namespace tavro::game::testing {
namespace {

using backendsvc::ItemClass;
using backendsvc::ItemQuality;

// Both sides go through their own readers, so the tests compare what the client and the server
// each make of the shipped files. The server content is parsed again for every test, because gtest
// builds a new fixture object each time.
class ShippedCaseContent : public ::testing::Test {
 protected:
  ShippedCaseContent()
      : client_(ShippedCatalogue()),
        server_(backendsvc::ParseContent(backendsvc::ReadContentDirectory(ContentDir() / "server"))) {}

  std::shared_ptr<const ItemCatalogue> client_;
  backendsvc::ServerContent server_;
};

TEST_F(ShippedCaseContent, ClientAndServerAgreeOnEveryItemsKindAndQuality) {
  for (const auto& record : client_->records) {
    if (record->ServerId().empty()) continue;  // a look of the model, never owned (the coloured body)
    const backendsvc::CatalogItem* item = server_.FindItem(record->ServerId());
    ASSERT_NE(item, nullptr) << record->ServerId() << " is unknown to the server";
    // The two sides have separate enums for kind and quality, so they are compared by number. An
    // enumerator inserted or moved on one side can shift the numbers and make this fail even where
    // the content files agree.
    EXPECT_EQ(static_cast<int>(item->itemClass), static_cast<int>(record->Type())) << record->ServerId();
    EXPECT_EQ(static_cast<int>(item->quality), static_cast<int>(record->Quality())) << record->ServerId();
  }
}

TEST_F(ShippedCaseContent, EveryCaseDrawsWhatTheClientShowsAndRarerIsLessLikely) {
  std::set<std::string> clientCases;
  for (const Case* shown : client_->cases) {
    clientCases.insert(shown->ServerId());
    const auto table = server_.dropTables.find(shown->ServerId());
    ASSERT_NE(table, server_.dropTables.end()) << shown->ServerId() << " has no drop table";
    std::vector<std::string> content, drops;
    for (const Item* item : shown->content) content.push_back(item->ServerId());
    // Per quality the drop weights, which must fall as the quality rises.
    std::map<ItemQuality, std::set<std::uint32_t>> weights;
    for (const auto& drop : table->second.drops) {
      drops.push_back(drop.itemId);
      const backendsvc::CatalogItem* item = server_.FindItem(drop.itemId);
      ASSERT_NE(item, nullptr) << drop.itemId;
      // Equal weights collapse in the set, so a single entry left at the end means that all drops
      // of this quality share one weight.
      weights[item->quality].insert(drop.weight);
    }
    // Both lists are vectors, so order and repeats count as well as membership: a table of B, A
    // against a shown A, B fails.
    EXPECT_EQ(drops, content) << shown->ServerId() << ": the drop table and the shown content differ";
    // The odds players read are the weights' shares.
    const std::vector<double> chances = backendsvc::WeightedChances(table->second.drops);
    double sum = 0.0;
    for (const double chance : chances) sum += chance;
    EXPECT_NEAR(sum, 1.0, 1e-9) << shown->ServerId();
    // With weights 3 and 1 the first chance has to be 3 / 4 = 0.75. The cast to double keeps the
    // division from being done in integers.
    EXPECT_DOUBLE_EQ(chances.front(), table->second.drops.front().weight /
                                          static_cast<double>(backendsvc::WeightTotal(table->second.drops)));
    std::uint32_t previous = UINT32_MAX;
    for (const auto& [quality, amounts] : weights) {
      EXPECT_EQ(amounts.size(), 1u) << shown->ServerId() << ": one weight per quality";
      // The map runs through the qualities in rising enum order, and the largest weight here is
      // held against the smallest of the quality before. Weights of 80, 16 and 3 pass; 80, 16 and
      // 16 fail, since equal is not rarer. The first quality is held against UINT32_MAX.
      EXPECT_LT(*amounts.rbegin(), previous) << shown->ServerId() << ": " << backendsvc::ItemQualityName(quality)
                                             << " is not rarer than the quality below it";
      previous = *amounts.begin();
    }
  }
  // The loop above starts from the client's cases and would not notice a table for a case the
  // client lacks, so this pass looks from the server's side.
  for (const auto& [caseId, table] : server_.dropTables) {
    EXPECT_TRUE(clientCases.contains(caseId)) << caseId << " is not in the client catalogue";
  }
}

TEST_F(ShippedCaseContent, EveryFillableContractCraftsOneItemOfTheNextQualityUp) {
  const auto bundle = server_.craftBundles.find(Contract::kCraftBundle);
  ASSERT_NE(bundle, server_.craftBundles.end());
  EXPECT_EQ(bundle->second.contractSize, static_cast<int>(Contract::kContractSlots));
  // The qualities each craftable kind comes in.
  std::map<ItemClass, std::set<ItemQuality>> qualities;
  for (const auto& [id, item] : server_.catalog) {
    if (item.itemClass == ItemClass::WeaponSkin || item.itemClass == ItemClass::ClothesSkin ||
        item.itemClass == ItemClass::ClothesItem) {
      qualities[item.itemClass].insert(item.quality);
    }
  }
  for (const auto& [itemClass, present] : qualities) {
    for (auto quality = present.begin(); quality != present.end(); ++quality) {
      // The next quality is the next one this kind has items in, not the next enumerator. If a
      // kind came in qualities 1, 2 and 4, the recipe for 2 would have to grant 4, and 4 would
      // need to have no recipe.
      const auto next = std::next(quality);
      const std::string what = backendsvc::ItemClassName(itemClass) + " " + backendsvc::ItemQualityName(*quality);
      const backendsvc::CraftRecipe* recipe = bundle->second.Find(itemClass, *quality);
      if (next == present.end()) {
        EXPECT_EQ(recipe, nullptr) << what << " is the top quality: nothing crafts from it";
        continue;
      }
      ASSERT_NE(recipe, nullptr) << what << " has no recipe";
      EXPECT_EQ(recipe->grants, 1) << what;
      ASSERT_FALSE(recipe->results.empty()) << what;
      for (const auto& result : recipe->results) {
        const backendsvc::CatalogItem* item = server_.FindItem(result.itemId);
        ASSERT_NE(item, nullptr) << what << " crafts the unknown " << result.itemId;
        EXPECT_EQ(item->itemClass, itemClass) << what << " crafts " << result.itemId;
        EXPECT_EQ(item->quality, *next) << what << " crafts " << result.itemId;
      }
    }
  }
}

}  // namespace
}  // namespace tavro::game::testing
