// Server content: the shipped files load, broken files are refused with the
// file, the JSON path and the reason, and a re-seed never touches player data.
#include <gtest/gtest.h>

#include "backend_test_support.h"
#include "play_records_support.h"
#include "services/backend/server_content.h"

namespace tavro::backendtest {
namespace {

using backendsvc::ContentDocuments;
using backendsvc::ParseContent;
using backendsvc::ReadContentDirectory;

TEST(ServerContent, ShippedContentIsCompleteAndConsistent) {
  const backendsvc::ServerContent content = ParseContent(ReadContentDirectory(ShippedContent()));
  // Vectors compare element by element, so the order of the currencies counts as well as the set.
  EXPECT_EQ(content.currencies, (std::vector<std::string>{"SC", "GC", "DL", "XP"}));
  ASSERT_TRUE(content.stores.contains("Main Shop"));
  // One item sold for each currency is enough, and it need not be the same item. The flags only
  // ever turn from false to true.
  bool gold = false, silver = false;
  for (const auto& item : content.stores.at("Main Shop").items) {
    gold = gold || item.prices.contains("GC");
    silver = silver || item.prices.contains("SC");
  }
  EXPECT_TRUE(gold && silver) << "the shop sells for both coin currencies";
  EXPECT_TRUE(content.titleData.contains("Version"));
  EXPECT_FALSE(content.deals.empty());
  EXPECT_TRUE(content.deals.contains(3)) << "the rating reward is deal 3";
  // Each weapon needs a catalogue item named after it with _Default added, such as M4_Default.
  // ASSERT_NE ends the test at the first missing one, before the null pointer would be used.
  for (const char* weapon : {"M4", "AK47", "AUG", "MP5", "AWP", "M60", "Remington", "USP", "Glock", "Magnum", "Kabar",
                             "Karambit", "Hunter", "Rampage", "Butterfly", "Deagle"}) {
    const auto* skin = content.FindItem(std::string(weapon) + "_Default");
    ASSERT_NE(skin, nullptr) << weapon;
    EXPECT_EQ(skin->itemClass, backendsvc::ItemClass::WeaponSkin);
  }
  ASSERT_NE(content.FindItem("starter_pack"), nullptr);
  EXPECT_EQ(content.FindItem("starter_pack")->itemClass, backendsvc::ItemClass::Bundle);
  ASSERT_NE(content.FindItem("referralBadge"), nullptr);
  ASSERT_TRUE(content.craftBundles.contains("00000"));
  for (const auto& [caseId, table] : content.dropTables) {
    // Goes through every drop of every case, so a single entry without an item id fails the test
    // and names its case.
    for (const auto& drop : table.drops) EXPECT_FALSE(drop.itemId.empty()) << caseId << " drops an item every time";
  }
}

// Each case replaces one document of a good set and expects an error that names the file, the JSON
// path and the reason. The match is on a substring, so further text around it is allowed.
TEST(ServerContent, BrokenDocumentsNameFilePathAndReason) {
  const ContentDocuments good = ReadContentDirectory(FixtureContent());
  struct Case {
    const char* label;
    std::string document, text, expected;
  };
  // The paths count from zero, so [0] is the first entry. The deal "0,GC,50,abc,2" has five
  // comma-separated fields where six are required. Cases such as the ghost item are well-formed
  // JSON and fail only when checked against the catalogue.
  const std::vector<Case> cases = {
      {"not JSON", "stores", "{", "stores.json: $: not valid JSON"},
      {"price as text", "stores", R"({"Main Shop":[{"itemId":"skin_ind","prices":{"GC":"10"}}]})",
       "stores.json: $.Main Shop[0].prices.GC: must be an integer"},
      {"store item not in the catalogue", "stores", R"({"Main Shop":[{"itemId":"ghost","prices":{"GC":1}}]})",
       "stores.json: $.Main Shop[0].itemId: unknown item \"ghost\""},
      {"unknown currency", "promo_codes", R"({"X":{"currency":"EUR","amount":1}})",
       "promo_codes.json: $.X.currency: unknown currency \"EUR\""},
      {"unknown quality", "catalog", R"({"items":[{"itemId":"a","class":"Case","quality":"Shiny"}]})",
       "catalog.json: $.items[0].quality: unknown value \"Shiny\""},
      {"deal with five fields", "title_data", R"({"Deals":["0,GC,50,abc,2"]})",
       "title_data.json: $.Deals[0]: a deal has 6"},
      {"drop table of a non-case", "drop_tables", R"({"skin_ind":{"drops":[{"itemId":"skin_spec"}]}})",
       "drop_tables.json: $.skin_ind: item is not of class Case"},
      {"empty reward list", "ad_rewards",
       R"({"watchAdd":{"normal":[],"special":[{"key":"k","currency":"GC","amount":1}]},"videos":{}})",
       "ad_rewards.json: $.watchAdd.normal: must hold at least one entry"},
      {"missing member", "crafting", R"({"00000":{"recipes":[]}})",
       "crafting.json: $.00000: missing member \"contractSize\""},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case keeps an earlier broken document from causing the error expected
    // of a later one.
    ContentDocuments broken = good;
    broken[c.document] = c.text;
    try {
      // Only a std::runtime_error counts as a refusal. Any other exception type leaves the loop
      // and fails the test.
      ParseContent(broken);
      ADD_FAILURE() << c.label << ": accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << c.label << ": " << error.what();
    }
  }
}

class Reseed : public EngineTest {};
INSTANTIATE_TEST_SUITE_P(Engines, Reseed, ::testing::ValuesIn(AllEngines()));

// Gives a player coins, a purchase and played time, seeds different content over it, and then
// checks that the content changed and the player's data did not.
TEST_P(Reseed, UpdatesContentAndKeepsPlayerData) {
  TestDatabase db(GetParam());
  auto service = StartInProcess(db, FastSettings(), nullptr);
  // The client holds a reference to the service, so it is declared after it and destroyed before
  // it.
  InProcessApiClient api(*service);
  Player p = RegisterPlayer(api, "loyal");
  // 50 GC less the purchase at 10 leaves the 40 expected after the re-seed.
  Grant(service->database(), p.playerId, "GC", 50);
  ASSERT_EQ(api.Post("/v1/purchases",
                     {{"storeId", "Main Shop"}, {"itemId", "skin_ind"}, {"price", 10}, {"currency", "GC"}}, p.ticket)
                .status,
            200);
  // The record spans 60,000 ms up to now, one minute, which is the "1" expected in MurderTime
  // below.
  const std::int64_t now = backendsvc::SystemClock().NowMillis();
  ASSERT_EQ(DeliverRecords(api, {PresenceRecord("Murder", p.playerId, now - 60'000, now)}).status, 200);
  ASSERT_EQ(api.Call("AddPlayedTime", {{"game", "Murder"}}, p.ticket).status, 200);

  // Starts from the full fixture set and replaces two documents: the price of skin_ind goes to 25,
  // and the title data keeps nothing but Version.
  ContentDocuments changed = ReadContentDirectory(FixtureContent());
  changed["stores"] = R"({"Main Shop":[{"itemId":"skin_ind","prices":{"GC":25}}]})";
  changed["title_data"] = R"({"Version":"1.6"})";
  service->Seed(changed);

  EXPECT_EQ(api.Get("/v1/stores/Main%20Shop", p.ticket).body["store"][0]["virtualCurrencyPrices"]["GC"], 25);
  // Deals is asked for too but must not come back, so a re-seed has to remove keys the new
  // document lacks and not just add or overwrite.
  EXPECT_EQ(api.Get("/v1/title-data?keys=Version,Deals", p.ticket).body["data"], json({{"Version", "1.6"}}));
  json inventory = api.Get("/v1/players/me/inventory", p.ticket).body;
  // Still 40: the purchase stays booked at the old price of 10. At the new price of 25 the balance
  // would be 25.
  EXPECT_EQ(inventory["virtualCurrency"]["GC"], 40);
  EXPECT_EQ(inventory["inventory"].size(), 1u);
  EXPECT_EQ(api.Get("/v1/players/me/readonly-data?keys=MurderTime", p.ticket).body["data"]["MurderTime"], "1");
  // Logging in with the original password shows that the account itself survived, not only the
  // ticket issued before the re-seed.
  EXPECT_EQ(api.Post("/v1/sessions", {{"username", "loyal"}, {"password", "password1"}}).status, 200);
  ExpectLedgerMatchesBalances(service->database());
}

}  // namespace
}  // namespace tavro::backendtest
