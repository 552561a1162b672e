/*
 * Turns nine JSON documents into one ServerContent and draws weighted rewards from lists like
 * those it holds. ReadContentDirectory loads the files as text and passes them through
 * ParseContent, which hands each document to its own Read function; these check shape and ranges
 * with a Reader and fill their part of the shared ServerContent. CheckReferences runs last,
 * because ids and currencies point across documents and can be resolved only once everything is
 * in. The first problem throws, so a caller gets complete content or none. PickWeighted and
 * WeightedChances both build on WeightTotal, so they divide by the same sum.
 */
#include "services/backend/server_content.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "services/backend/secrets.h"

namespace tavro::backendsvc {

using nlohmann::json;

namespace {

// The file stems ReadContentDirectory loads, each one required. ParseContent asks for the same
// names by literal, so a new document needs an entry here and a reader call there.
constexpr std::array<const char*, 9> kDocumentNames = {
    "economy", "catalog", "stores", "title_data", "drop_tables", "crafting", "promo_codes", "ad_rewards", "blocklist"};

// Position carries the meaning: EnumIndex returns an index that is cast to ItemClass, and
// ItemClassName indexes back. "Case" at index 3 is ItemClass::Case, so the order must follow the
// enum and a new enumerator needs its name at the same place.
constexpr std::array<const char*, 7> kClassNames = {"WeaponSkin", "ClothesSkin", "ClothesItem", "Case",
                                                    "Character",  "Bundle",      "Badge"};
// Paired with ItemQuality in the same way. Content files must use these spellings letter for
// letter, so changing one here makes documents with the old spelling fail to load.
constexpr std::array<const char*, 8> kQualityNames = {"Custom",     "Industrial", "Special", "Restiracted",
                                                      "Classified", "Covert",     "Rare",    "Contraband"};

// Reads one content document and reports problems as "file: $.path: reason".
class Reader {
 public:
  explicit Reader(std::string file) : file_(std::move(file)) {}

  // Being [[noreturn]] lets a function end in this call with no value to return, as EnumIndex and
  // the number lambda in ParseDeal do.
  [[noreturn]] void Fail(const std::string& path, const std::string& reason) const {
    throw std::runtime_error(file_ + ".json: " + path + ": " + reason);
  }
  // Hands back the reference it was given, so checks nest: r.Object(r.Member(...), path) finds,
  // checks and yields a member without copying it. The result lives only as long as the parsed
  // document.
  const json& Object(const json& value, const std::string& path) const {
    if (!value.is_object()) Fail(path, "must be an object");
    return value;
  }
  const json& Array(const json& value, const std::string& path) const {
    if (!value.is_array()) Fail(path, "must be an array");
    return value;
  }
  std::string Text(const json& value, const std::string& path) const {
    if (!value.is_string()) Fail(path, "must be a string");
    std::string text = value.get<std::string>();
    if (text.empty()) Fail(path, "must not be empty");
    return text;
  }
  // Only JSON integers pass: 5 is accepted, 5.0 and "5" are refused. `min` is inclusive; callers
  // pass 0 where zero is a valid amount, such as a price, and 1 where it is not, such as a weight.
  std::int64_t Integer(const json& value, const std::string& path, std::int64_t min) const {
    if (!value.is_number_integer()) Fail(path, "must be an integer");
    std::int64_t number = value.get<std::int64_t>();
    if (number < min) Fail(path, "must be at least " + std::to_string(min));
    return number;
  }
  // For required members. `path` names the enclosing object, since a missing member has no place
  // of its own. Optional members are tested with contains() instead, because operator[] on a const
  // json needs the key to exist.
  const json& Member(const json& object, const std::string& path, const char* name) const {
    auto it = object.find(name);
    if (it == object.end()) Fail(path, std::string("missing member \"") + name + "\"");
    return *it;
  }
  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

// N comes from the name table, so one function serves both enums. The match is case-sensitive, and
// empty or unknown text throws, so the index a caller casts is within the table.
template <std::size_t N>
std::size_t EnumIndex(const Reader& reader, const json& value, const std::string& path,
                      const std::array<const char*, N>& names) {
  std::string text = reader.Text(value, path);
  for (std::size_t i = 0; i < N; ++i) {
    if (text == names[i]) return i;
  }
  reader.Fail(path, "unknown value \"" + text + "\"");
}

// The returned tree is a temporary in ParseContent and is gone once the reader call ends, so the
// Read functions must copy whatever they keep.
json ParseJson(const ContentDocuments& documents, const std::string& name) {
  auto it = documents.find(name);
  if (it == documents.end()) throw std::runtime_error(name + ".json: missing content document");
  try {
    return json::parse(it->second);
  } catch (const json::parse_error& error) {
    // Rewrapped so that a syntax error has the same form as the Reader's messages, with "$"
    // standing for the whole document.
    throw std::runtime_error(name + ".json: $: not valid JSON: " + error.what());
  }
}

// Zero is allowed, negative amounts are not, and an empty object gives an empty map. The codes are
// taken as they come; CheckReferences compares them with the currency list later.
CurrencyAmounts ReadAmounts(const Reader& r, const json& value, const std::string& path) {
  CurrencyAmounts amounts;
  for (const auto& [code, amount] : r.Object(value, path).items()) {
    amounts[code] = r.Integer(amount, path + "." + code, 0);
  }
  return amounts;
}

// `needsKey` is true for the advert lists and false for drops and recipe results, where a key is
// optional. A currency must come with an amount of at least 1; an entry with an item alone keeps
// amount 0, and one without a weight keeps the default 1.
Reward ReadReward(const Reader& r, const json& value, const std::string& path, bool needsKey) {
  r.Object(value, path);
  Reward reward;
  if (value.contains("key"))
    reward.key = r.Text(value["key"], path + ".key");
  else if (needsKey)
    r.Fail(path, "missing member \"key\"");
  if (value.contains("itemId")) reward.itemId = r.Text(value["itemId"], path + ".itemId");
  if (value.contains("currency")) {
    reward.currency = r.Text(value["currency"], path + ".currency");
    reward.amount = r.Integer(r.Member(value, path, "amount"), path + ".amount", 1);
  }
  if (reward.itemId.empty() && reward.currency.empty()) r.Fail(path, "grants neither an item nor a currency");
  if (value.contains("weight")) {
    auto weight = r.Integer(value["weight"], path + ".weight", 1);
    // Checked on the 64-bit value, before a cast that would wrap 4294967297 to 1. The cap also
    // leaves room for the sum: 4294 entries of 1000000 still fit the 32 bits WeightTotal allows.
    if (weight > 1'000'000) r.Fail(path + ".weight", "must be at most 1000000");
    reward.weight = static_cast<std::uint32_t>(weight);
  }
  return reward;
}

std::vector<Reward> ReadRewards(const Reader& r, const json& value, const std::string& path, bool needsKey) {
  std::vector<Reward> rewards;
  r.Array(value, path);
  for (std::size_t i = 0; i < value.size(); ++i) {
    rewards.push_back(ReadReward(r, value[i], path + "[" + std::to_string(i) + "]", needsKey));
  }
  // WeightTotal throws on an empty list, so one is refused at load time instead of at the first
  // draw.
  if (rewards.empty()) r.Fail(path, "must hold at least one entry");
  return rewards;
}

// "id,currency,award,link,type,description"; the currency by name or number (SC 0, GC 1).
Deal ParseDeal(const Reader& r, const std::string& text, const std::string& path) {
  std::vector<std::string> fields;
  std::stringstream stream(text);
  // getline yields nothing after a trailing comma, so "1,SC,500,x,0," splits into 5 fields and
  // fails below. An empty field in the middle is kept, so the link may be blank, but a comma
  // inside the link makes a seventh field and is refused.
  for (std::string field; std::getline(stream, field, ',');) fields.push_back(field);
  if (fields.size() != 6) r.Fail(path, "a deal has 6 comma-separated fields, got \"" + text + "\"");
  auto number = [&](const std::string& field, const char* what) {
    try {
      std::size_t used = 0;
      long long value = std::stoll(field, &used);
      // stoll stops at the first character it can't use, so "12abc" gives 12 with `used` at 2 and
      // only the length comparison refuses it. The throw lands in the catch below together with
      // stoll's own errors for empty or too large text, giving one message for all of them.
      if (used != field.size() || value < 0) throw std::invalid_argument(field);
      return static_cast<std::int64_t>(value);
    } catch (const std::exception&) {
      r.Fail(path, std::string("deal ") + what + " is not a non-negative integer: \"" + field + "\"");
    }
  };
  Deal deal;
  deal.id = number(fields[0], "id");
  // Both spellings are stored as the text code, so "1,0,500,x,0,0" becomes deal 1 with currency
  // "SC" and award 500.
  if (fields[1] == "SC" || fields[1] == "0")
    deal.currency = "SC";
  else if (fields[1] == "GC" || fields[1] == "1")
    deal.currency = "GC";
  else
    r.Fail(path, "deal currency must be SC or GC, got \"" + fields[1] + "\"");
  deal.award = number(fields[2], "award");
  // Deal keeps neither of these two numbers; the calls are made only to refuse a malformed field.
  number(fields[4], "type");
  number(fields[5], "description");
  return deal;
}

// currencies, matchRewards and games are required. initialBalances and referral may be left out,
// and so may each referral member, which then keeps its ReferralRules default: no rewards, no cap
// and the preset badge id.
void ReadEconomy(ServerContent& content, const json& doc) {
  Reader r("economy");
  r.Object(doc, "$");
  const json& currencies = r.Array(r.Member(doc, "$", "currencies"), "$.currencies");
  for (std::size_t i = 0; i < currencies.size(); ++i) {
    content.currencies.push_back(r.Text(currencies[i], "$.currencies[" + std::to_string(i) + "]"));
  }
  if (doc.contains("initialBalances"))
    content.initialBalances = ReadAmounts(r, doc["initialBalances"], "$.initialBalances");
  const json& rewards = r.Object(r.Member(doc, "$", "matchRewards"), "$.matchRewards");
  // Both statuses must be present, though either may be an empty object. Other members of
  // matchRewards are not read.
  for (const char* status : {"Won", "Lose"}) {
    std::string path = std::string("$.matchRewards.") + status;
    content.matchRewards[status] = ReadAmounts(r, r.Member(rewards, "$.matchRewards", status), path);
  }
  const json& games = r.Array(r.Member(doc, "$", "games"), "$.games");
  for (std::size_t i = 0; i < games.size(); ++i)
    content.games.insert(r.Text(games[i], "$.games[" + std::to_string(i) + "]"));
  if (doc.contains("referral")) {
    const json& referral = r.Object(doc["referral"], "$.referral");
    if (referral.contains("badgeItemId"))
      content.referral.badgeItemId = r.Text(referral["badgeItemId"], "$.referral.badgeItemId");
    if (referral.contains("refereeReward"))
      content.referral.refereeReward = ReadAmounts(r, referral["refereeReward"], "$.referral.refereeReward");
    if (referral.contains("referrerReward"))
      content.referral.referrerReward = ReadAmounts(r, referral["referrerReward"], "$.referral.referrerReward");
    if (referral.contains("paidReferrals"))
      content.referral.paidReferrals = r.Integer(referral["paidReferrals"], "$.referral.paidReferrals", 0);
  }
}

void ReadCatalog(ServerContent& content, const json& doc) {
  Reader r("catalog");
  const json& items = r.Array(r.Member(r.Object(doc, "$"), "$", "items"), "$.items");
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string path = "$.items[" + std::to_string(i) + "]";
    const json& entry = r.Object(items[i], path);
    CatalogItem item;
    item.itemId = r.Text(r.Member(entry, path, "itemId"), path + ".itemId");
    item.itemClass = static_cast<ItemClass>(EnumIndex(r, r.Member(entry, path, "class"), path + ".class", kClassNames));
    // An item without a quality keeps the CatalogItem default, Custom; its class has no such
    // fallback and must be given.
    if (entry.contains("quality")) {
      item.quality = static_cast<ItemQuality>(EnumIndex(r, entry["quality"], path + ".quality", kQualityNames));
    }
    // Falls back to the id, so a display name is never empty: Text refuses an explicit empty
    // string.
    item.displayName =
        entry.contains("displayName") ? r.Text(entry["displayName"], path + ".displayName") : item.itemId;
    if (entry.contains("bundleItems")) {
      const json& contents = r.Array(entry["bundleItems"], path + ".bundleItems");
      for (std::size_t k = 0; k < contents.size(); ++k) {
        item.bundleItems.push_back(r.Text(contents[k], path + ".bundleItems[" + std::to_string(k) + "]"));
      }
    }
    if (entry.contains("bundleCurrencies"))
      item.bundleCurrencies = ReadAmounts(r, entry["bundleCurrencies"], path + ".bundleCurrencies");
    // emplace keeps the first entry and reports false for a repeated id, which turns a duplicate
    // into an error instead of a silent replacement. `item` is copied, not moved, because its id
    // is also the key and part of the message.
    if (!content.catalog.emplace(item.itemId, item).second)
      r.Fail(path + ".itemId", "duplicate item id \"" + item.itemId + "\"");
  }
}

void ReadStores(ServerContent& content, const json& doc) {
  Reader r("stores");
  for (const auto& [storeId, entries] : r.Object(doc, "$").items()) {
    std::string storePath = "$." + storeId;
    Store store;
    r.Array(entries, storePath);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      std::string path = storePath + "[" + std::to_string(i) + "]";
      const json& entry = r.Object(entries[i], path);
      StoreItem item;
      item.itemId = r.Text(r.Member(entry, path, "itemId"), path + ".itemId");
      item.prices = ReadAmounts(r, r.Member(entry, path, "prices"), path + ".prices");
      if (item.prices.empty()) r.Fail(path + ".prices", "must hold at least one price");
      // Searches the entries read so far, so it must come before the push_back, or each item would
      // find itself.
      if (store.Find(item.itemId)) r.Fail(path + ".itemId", "item listed twice");
      store.items.push_back(std::move(item));
    }
    content.stores.emplace(storeId, std::move(store));
  }
}

void ReadTitleData(ServerContent& content, const json& doc) {
  Reader r("title_data");
  for (const auto& [key, value] : r.Object(doc, "$").items()) {
    // A string is kept as its bare text without quotes; any other value is kept as compact JSON,
    // so {"a": 1} is stored as {"a":1}.
    content.titleData[key] = value.is_string() ? value.get<std::string>() : value.dump();
  }
  auto deals = content.titleData.find("Deals");
  if (deals == content.titleData.end()) return;
  json list;
  try {
    // Parsing the stored text covers both ways of writing Deals: a JSON array, dumped by the loop
    // above, and a string that holds the text of an array. Valid JSON of another type is refused
    // by the Array check.
    list = json::parse(deals->second);
  } catch (const json::parse_error&) {
    r.Fail("$.Deals", "must be a JSON array of deal texts");
  }
  r.Array(list, "$.Deals");
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::string path = "$.Deals[" + std::to_string(i) + "]";
    Deal deal = ParseDeal(r, r.Text(list[i], path), path);
    if (!content.deals.emplace(deal.id, deal).second) r.Fail(path, "duplicate deal id " + std::to_string(deal.id));
  }
}

void ReadDropTables(ServerContent& content, const json& doc) {
  Reader r("drop_tables");
  for (const auto& [caseId, entry] : r.Object(doc, "$").items()) {
    std::string path = "$." + caseId;
    r.Object(entry, path);
    DropTable table;
    // Without this member the optional stays empty, which is distinct from a stated price of 0.
    if (entry.contains("unlockPrice")) {
      const json& price = r.Object(entry["unlockPrice"], path + ".unlockPrice");
      table.unlockPrice =
          std::make_pair(r.Text(r.Member(price, path + ".unlockPrice", "currency"), path + ".unlockPrice.currency"),
                         r.Integer(r.Member(price, path + ".unlockPrice", "amount"), path + ".unlockPrice.amount", 0));
    }
    table.drops = ReadRewards(r, r.Member(entry, path, "drops"), path + ".drops", false);
    content.dropTables.emplace(caseId, std::move(table));
  }
}

void ReadCrafting(ServerContent& content, const json& doc) {
  Reader r("crafting");
  for (const auto& [bundleId, entry] : r.Object(doc, "$").items()) {
    std::string path = "$." + bundleId;
    r.Object(entry, path);
    CraftBundle bundle;
    bundle.contractSize = static_cast<int>(r.Integer(r.Member(entry, path, "contractSize"), path + ".contractSize", 1));
    const json& recipes = r.Array(r.Member(entry, path, "recipes"), path + ".recipes");
    for (std::size_t i = 0; i < recipes.size(); ++i) {
      std::string recipePath = path + ".recipes[" + std::to_string(i) + "]";
      const json& recipeJson = r.Object(recipes[i], recipePath);
      CraftRecipe recipe;
      recipe.itemClass = static_cast<ItemClass>(
          EnumIndex(r, r.Member(recipeJson, recipePath, "class"), recipePath + ".class", kClassNames));
      recipe.quality = static_cast<ItemQuality>(
          EnumIndex(r, r.Member(recipeJson, recipePath, "quality"), recipePath + ".quality", kQualityNames));
      if (recipeJson.contains("grants"))
        recipe.grants = static_cast<int>(r.Integer(recipeJson["grants"], recipePath + ".grants", 1));
      recipe.results = ReadRewards(r, r.Member(recipeJson, recipePath, "results"), recipePath + ".results", false);
      // CraftBundle::Find returns the first match, so a second recipe for the same pair could
      // never be reached.
      if (bundle.Find(recipe.itemClass, recipe.quality))
        r.Fail(recipePath, "second recipe for the same class and quality");
      bundle.recipes.push_back(std::move(recipe));
    }
    content.craftBundles.emplace(bundleId, std::move(bundle));
  }
}

void ReadPromoCodes(ServerContent& content, const json& doc) {
  Reader r("promo_codes");
  for (const auto& [code, entry] : r.Object(doc, "$").items()) {
    std::string path = "$." + code;
    r.Object(entry, path);
    PromoCode promo;
    promo.currency = r.Text(r.Member(entry, path, "currency"), path + ".currency");
    promo.amount = r.Integer(r.Member(entry, path, "amount"), path + ".amount", 1);
    if (entry.contains("maxUses")) promo.maxUses = r.Integer(entry["maxUses"], path + ".maxUses", 1);
    // The map is keyed in upper case, so a lookup must convert the entered code the same way.
    // "Abc" and "ABC" are different JSON members but meet in one key here, and the second is
    // refused; `path` keeps the spelling of the file for the message.
    std::string key = code;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (!content.promoCodes.emplace(key, promo).second) r.Fail(path, "code listed twice (codes ignore case)");
  }
}

void ReadAdRewards(ServerContent& content, const json& doc) {
  Reader r("ad_rewards");
  r.Object(doc, "$");
  const json& watch = r.Object(r.Member(doc, "$", "watchAdd"), "$.watchAdd");
  content.adRewardsNormal = ReadRewards(r, r.Member(watch, "$.watchAdd", "normal"), "$.watchAdd.normal", true);
  content.adRewardsSpecial = ReadRewards(r, r.Member(watch, "$.watchAdd", "special"), "$.watchAdd.special", true);
  // JSON member names are text, so the ids are converted to the integers videoRewards is keyed by.
  // As in ParseDeal, comparing `used` with the length refuses ids such as "12x".
  for (const auto& [id, rewards] : r.Object(r.Member(doc, "$", "videos"), "$.videos").items()) {
    std::string path = "$.videos." + id;
    std::int64_t videoId = 0;
    try {
      std::size_t used = 0;
      videoId = std::stoll(id, &used);
      if (used != id.size()) throw std::invalid_argument(id);
    } catch (const std::exception&) {
      r.Fail(path, "video ids are integers");
    }
    content.videoRewards[videoId] = ReadRewards(r, rewards, path, true);
  }
}

void ReadBlocklist(ServerContent& content, const json& doc) {
  Reader r("blocklist");
  r.Array(doc, "$");
  for (std::size_t i = 0; i < doc.size(); ++i) {
    std::string word = r.Text(doc[i], "$[" + std::to_string(i) + "]");
    // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
    // above 127 would become where char is signed.
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    content.blocklist.push_back(word);
  }
}

// Every id and currency a document names must exist.
void CheckReferences(const ServerContent& content) {
  // These lambdas take the file name because no Reader is left at this stage; the paths are
  // rebuilt from the parsed content to give messages of the same form.
  auto currency = [&](const std::string& file, const std::string& path, const std::string& code) {
    if (!content.IsCurrency(code))
      throw std::runtime_error(file + ".json: " + path + ": unknown currency \"" + code + "\"");
  };
  auto item = [&](const std::string& file, const std::string& path, const std::string& itemId) {
    if (!content.FindItem(itemId))
      throw std::runtime_error(file + ".json: " + path + ": unknown item \"" + itemId + "\"");
  };
  auto rewards = [&](const std::string& file, const std::string& path, const std::vector<Reward>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::string at = path + "[" + std::to_string(i) + "]";
      // An entry may grant both, so each part is checked when set; ReadReward has already made
      // sure that at least one is.
      if (!list[i].itemId.empty()) item(file, at + ".itemId", list[i].itemId);
      if (!list[i].currency.empty()) currency(file, at + ".currency", list[i].currency);
    }
  };
  for (const auto& [code, amount] : content.initialBalances) currency("economy", "$.initialBalances." + code, code);
  for (const auto& [status, amounts] : content.matchRewards) {
    for (const auto& [code, amount] : amounts) currency("economy", "$.matchRewards." + status + "." + code, code);
  }
  // Checked even when the economy document has no referral section: the default badge id applies
  // then, and the catalogue must contain it.
  item("economy", "$.referral.badgeItemId", content.referral.badgeItemId);
  for (const auto& [code, amount] : content.referral.refereeReward)
    currency("economy", "$.referral.refereeReward." + code, code);
  for (const auto& [code, amount] : content.referral.referrerReward)
    currency("economy", "$.referral.referrerReward." + code, code);
  // The catalogue map is ordered by id and no longer knows array positions, so these paths carry
  // the item id in the brackets where ReadCatalog uses an index.
  for (const auto& [id, entry] : content.catalog) {
    for (const auto& inner : entry.bundleItems) item("catalog", "$.items[" + id + "].bundleItems", inner);
    for (const auto& [code, amount] : entry.bundleCurrencies)
      currency("catalog", "$.items[" + id + "].bundleCurrencies", code);
  }
  for (const auto& [storeId, store] : content.stores) {
    for (std::size_t i = 0; i < store.items.size(); ++i) {
      std::string path = "$." + storeId + "[" + std::to_string(i) + "]";
      item("stores", path + ".itemId", store.items[i].itemId);
      for (const auto& [code, price] : store.items[i].prices) currency("stores", path + ".prices." + code, code);
    }
  }
  for (const auto& [caseId, table] : content.dropTables) {
    // Must stay ahead of the class check: it throws for an unknown id, so the pointer FindItem
    // returns on the next line is not null.
    item("drop_tables", "$." + caseId, caseId);
    if (content.FindItem(caseId)->itemClass != ItemClass::Case) {
      throw std::runtime_error("drop_tables.json: $." + caseId + ": item is not of class Case");
    }
    if (table.unlockPrice) currency("drop_tables", "$." + caseId + ".unlockPrice.currency", table.unlockPrice->first);
    rewards("drop_tables", "$." + caseId + ".drops", table.drops);
  }
  for (const auto& [bundleId, bundle] : content.craftBundles) {
    for (std::size_t i = 0; i < bundle.recipes.size(); ++i) {
      rewards("crafting", "$." + bundleId + ".recipes[" + std::to_string(i) + "].results", bundle.recipes[i].results);
    }
  }
  for (const auto& [code, promo] : content.promoCodes)
    currency("promo_codes", "$." + code + ".currency", promo.currency);
  rewards("ad_rewards", "$.watchAdd.normal", content.adRewardsNormal);
  rewards("ad_rewards", "$.watchAdd.special", content.adRewardsSpecial);
  for (const auto& [id, list] : content.videoRewards) rewards("ad_rewards", "$.videos." + std::to_string(id), list);
  // ParseDeal admits only SC and GC, but the economy document must also list the code a deal uses.
  for (const auto& [id, deal] : content.deals) currency("title_data", "$.Deals", deal.currency);
}

}  // namespace

// at() throws std::out_of_range for a value beyond the table, such as an enumerator added without
// a name.
std::string ItemClassName(ItemClass itemClass) { return kClassNames.at(static_cast<std::size_t>(itemClass)); }
std::string ItemQualityName(ItemQuality quality) { return kQualityNames.at(static_cast<std::size_t>(quality)); }

// Returns null when the store does not list the item. The pointer leads into `items`, so adding an
// entry can invalidate it.
const StoreItem* Store::Find(const std::string& itemId) const {
  for (const auto& item : items) {
    if (item.itemId == itemId) return &item;
  }
  return nullptr;
}

// Null when the bundle has no recipe for the pair. ReadCrafting calls this while it fills the
// bundle, which keeps each pair unique.
const CraftRecipe* CraftBundle::Find(ItemClass itemClass, ItemQuality quality) const {
  for (const auto& recipe : recipes) {
    if (recipe.itemClass == itemClass && recipe.quality == quality) return &recipe;
  }
  return nullptr;
}

bool ServerContent::IsCurrency(const std::string& code) const {
  return std::find(currencies.begin(), currencies.end(), code) != currencies.end();
}

// Null for an unknown id. The pointer leads into this object's catalogue, so the content must
// outlive its use.
const CatalogItem* ServerContent::FindItem(const std::string& itemId) const {
  auto it = catalog.find(itemId);
  return it == catalog.end() ? nullptr : &it->second;
}

// Returns the raw texts, not the parsed content: the ParseContent call at the end only checks
// them, and a caller that wants a ServerContent parses the result again.
ContentDocuments ReadContentDirectory(const std::filesystem::path& dir) {
  ContentDocuments documents;
  for (const char* name : kDocumentNames) {
    std::filesystem::path file = dir / (std::string(name) + ".json");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(file.string() + ": cannot read content file");
    std::ostringstream text;
    text << in.rdbuf();
    documents[name] = text.str();
  }
  ParseContent(documents);  // reject a bad directory before anything is stored
  return documents;
}

// The readers fill separate members and don't look at each other's, so their order decides only
// which error is reported first. CheckReferences needs all of them done.
ServerContent ParseContent(const ContentDocuments& documents) {
  ServerContent content;
  ReadEconomy(content, ParseJson(documents, "economy"));
  ReadCatalog(content, ParseJson(documents, "catalog"));
  ReadStores(content, ParseJson(documents, "stores"));
  ReadTitleData(content, ParseJson(documents, "title_data"));
  ReadDropTables(content, ParseJson(documents, "drop_tables"));
  ReadCrafting(content, ParseJson(documents, "crafting"));
  ReadPromoCodes(content, ParseJson(documents, "promo_codes"));
  ReadAdRewards(content, ParseJson(documents, "ad_rewards"));
  ReadBlocklist(content, ParseJson(documents, "blocklist"));
  CheckReferences(content);
  return content;
}

std::uint32_t WeightTotal(const std::vector<Reward>& rewards) {
  // Summed in 64 bits so that too large a total is seen instead of wrapping: two weights of
  // 3000000000 make 6000000000, which is refused, where 32 bits would give 1705032704.
  std::uint64_t total = 0;
  for (const auto& reward : rewards) total += reward.weight;
  if (rewards.empty() || total == 0 || total > UINT32_MAX)
    throw std::logic_error("weighted list is empty or too heavy");
  return static_cast<std::uint32_t>(total);
}

// Walks the list as if the weights were laid end to end. With weights 1, 3 and 6 the roll is 0 to
// 9; a roll of 5 passes the first entry (4 left) and the second (1 left) and lands in the third.
// An entry of weight 0 is never picked. The reference leads into `rewards`, which must outlive it.
const Reward& PickWeighted(const std::vector<Reward>& rewards) {
  std::uint32_t roll = RandomBelow(WeightTotal(rewards));
  for (const auto& reward : rewards) {
    if (roll < reward.weight) return reward;
    roll -= reward.weight;
  }
  // Not reached, as the roll is below the sum of the weights; it gives the function a value on
  // every path.
  return rewards.back();
}

std::vector<double> WeightedChances(const std::vector<Reward>& rewards) {
  // Held as a double so the division below keeps fractions: a weight of 3 out of 10 gives 0.3,
  // where integers would give 0.
  const double total = WeightTotal(rewards);
  std::vector<double> chances;
  chances.reserve(rewards.size());
  for (const auto& reward : rewards) chances.push_back(reward.weight / total);
  return chances;
}

}  // namespace tavro::backendsvc
