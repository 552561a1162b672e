#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavro::backendsvc {

// Item kinds; the first five match the client catalogue's item types.
enum class ItemClass { WeaponSkin, ClothesSkin, ClothesItem, Case, Character, Bundle, Badge };
// Rarity grades, lowest first (names as the client catalogue spells them).
enum class ItemQuality { Custom, Industrial, Special, Restiracted, Classified, Covert, Rare, Contraband };

std::string ItemClassName(ItemClass itemClass);
std::string ItemQualityName(ItemQuality quality);

using CurrencyAmounts = std::map<std::string, std::int64_t>;

struct CatalogItem {
  std::string itemId;
  ItemClass itemClass = ItemClass::WeaponSkin;
  ItemQuality quality = ItemQuality::Custom;
  std::string displayName;
  // What buying a bundle grants besides the bundle's own marker item.
  std::vector<std::string> bundleItems;
  CurrencyAmounts bundleCurrencies;
};

struct StoreItem {
  std::string itemId;
  CurrencyAmounts prices;
};

struct Store {
  std::vector<StoreItem> items;
  const StoreItem* Find(const std::string& itemId) const;
};

// One weighted outcome: an item, an amount of a currency, or both.
struct Reward {
  std::string key;  // the text the client shows for advert rewards
  std::string itemId;
  std::string currency;
  std::int64_t amount = 0;
  std::uint32_t weight = 1;
};

struct DropTable {
  std::optional<std::pair<std::string, std::int64_t>> unlockPrice;  // currency and amount
  std::vector<Reward> drops;
};

struct CraftRecipe {
  ItemClass itemClass = ItemClass::WeaponSkin;
  ItemQuality quality = ItemQuality::Custom;
  std::vector<Reward> results;
  int grants = 1;
};

struct CraftBundle {
  int contractSize = 10;
  std::vector<CraftRecipe> recipes;
  const CraftRecipe* Find(ItemClass itemClass, ItemQuality quality) const;
};

struct PromoCode {
  std::string currency;
  std::int64_t amount = 0;
  std::optional<std::int64_t> maxUses;  // across all players; none = unlimited
};

struct Deal {
  std::int64_t id = 0;
  std::string currency;  // "SC" or "GC"
  std::int64_t award = 0;
};

struct ReferralRules {
  std::string badgeItemId = "referralBadge";
  CurrencyAmounts refereeReward;
  CurrencyAmounts referrerReward;
  // How many referred players earn the referrer the reward; none = every one.
  // A cap keeps made-up accounts from minting coins without end.
  std::optional<std::int64_t> paidReferrals;
};

struct ServerContent {
  std::vector<std::string> currencies;
  CurrencyAmounts initialBalances;
  std::map<std::string, CurrencyAmounts> matchRewards;  // by status: "Won", "Lose"
  std::set<std::string> games;                          // names whose played time is counted
  ReferralRules referral;
  std::map<std::string, CatalogItem> catalog;
  std::map<std::string, Store> stores;
  std::map<std::string, DropTable> dropTables;  // by case item id
  std::map<std::string, CraftBundle> craftBundles;
  std::map<std::string, PromoCode> promoCodes;  // by upper-case code
  std::vector<Reward> adRewardsNormal;
  std::vector<Reward> adRewardsSpecial;
  std::map<std::int64_t, std::vector<Reward>> videoRewards;
  std::vector<std::string> blocklist;  // lower-case fragments
  std::map<std::string, std::string> titleData;
  std::map<std::int64_t, Deal> deals;  // parsed from title data "Deals"

  bool IsCurrency(const std::string& code) const;
  const CatalogItem* FindItem(const std::string& itemId) const;
};

// The content documents by name (file stem), as stored in the database.
using ContentDocuments = std::map<std::string, std::string>;

// Reads every content file of a directory. Throws std::runtime_error naming
// the file, the JSON path and the reason when anything is missing or wrong.
ContentDocuments ReadContentDirectory(const std::filesystem::path& dir);
ServerContent ParseContent(const ContentDocuments& documents);

// The sum of the weights of a list that can be drawn from; std::logic_error
// when it is empty, weighs nothing or weighs more than 32 bits hold.
std::uint32_t WeightTotal(const std::vector<Reward>& rewards);
// Weighted pick from a non-empty list.
const Reward& PickWeighted(const std::vector<Reward>& rewards);
// The chance PickWeighted gives each entry, in list order (they sum to 1).
std::vector<double> WeightedChances(const std::vector<Reward>& rewards);

}  // namespace tavro::backendsvc
