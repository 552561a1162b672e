// Cloud functions and friends over HTTP against a real tavro-backend.
#include <gtest/gtest.h>

#include "backend_test_support.h"
#include "play_records_support.h"

namespace tavro::backendtest {
namespace {

// Server functions are called by name as a signed-in player, and the answer is checked as either a
// result or an error code. The tests then confirm effects by another route: balances from the
// store, or inventory, read-only data and friend lists over HTTP. Refused calls sometimes stand in
// a table that runs in order against shared players, so a row's outcome can depend on what the
// rows before it left. The Buy helper grants just what it spends, so stocking up leaves a player's
// GC unchanged.
class FunctionsHttp : public BackendHttpTest {
 protected:
  // Adverts are reported back to back here; their caps have tests of their own.
  std::vector<std::string> ServerArgs() const override { return {"--advert-gap-seconds", "0"}; }
  ApiResult Call(const Player& p, const std::string& name, const json& args) {
    return api().Call(name, args, p.ticket);
  }
  // The values the tests read from this object are text, even counts and lists, so a list such as
  // Referrals has to be parsed again.
  json ReadOnly(const Player& p) { return api().Get("/v1/players/me/readonly-data", p.ticket).body["data"]; }
  // Collects ids in the order the inventory lists them. Tests index into the list, so they must
  // have bought enough first: skins[3] needs four.
  std::vector<std::string> Owned(const Player& p, const std::string& itemId) {
    std::vector<std::string> ids;
    const json inventory = api().Get("/v1/players/me/inventory", p.ticket).body;
    for (const auto& item : inventory["inventory"]) {
      if (item["itemId"] == itemId) ids.push_back(item["itemInstanceId"]);
    }
    return ids;
  }
  // Works only for items sold at 10 GC, since it grants 10 for each purchase. ASSERT_EQ needs a
  // function returning void, and a failure leaves only this helper, not the calling test.
  void Buy(const Player& p, const std::string& itemId, int times) {
    Grant(*store_, p.playerId, "GC", 10 * times);
    for (int i = 0; i < times; ++i) {
      ASSERT_EQ(api()
                    .Post("/v1/purchases",
                          {{"storeId", "Main Shop"}, {"itemId", itemId}, {"price", 10}, {"currency", "GC"}}, p.ticket)
                    .status,
                200);
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Engines, FunctionsHttp, ::testing::ValuesIn(AllEngines()));

TEST_P(FunctionsHttp, PlayedTimeAndMatchResults) {
  Player p = RegisterPlayer(api(), "gamer");
  const std::int64_t now = backendsvc::SystemClock().NowMillis();
  // The delivered records cover 120000 ms of presence, which is two minutes, and two round ends
  // within that span; two AddPlayedTime calls and two accepted FinishGame calls follow.
  ASSERT_EQ(DeliverRecords(api(), {PresenceRecord("Murder", p.playerId, now - 120'000, now),
                                   RoundEndRecord("Murder", 1, {p.playerId}, now - 1000),
                                   RoundEndRecord("Murder", 2, {p.playerId}, now)})
                .body["accepted"],
            3);
  EXPECT_EQ(Call(p, "AddPlayedTime", {{"game", "Murder"}}).result(), true);
  EXPECT_EQ(Call(p, "AddPlayedTime", {{"game", "Murder"}}).result(), true);
  EXPECT_EQ(ReadOnly(p)["MurderTime"], "2");
  EXPECT_EQ(Call(p, "AddPlayedTime", {{"game", "NoSuchMode"}}).code(), 1000);
  EXPECT_EQ(Call(p, "AddPlayedTime", json::object()).code(), 1000);

  EXPECT_EQ(Call(p, "FinishGame", {{"game", "Murder"}, {"status", "Won"}}).result(), json::object());
  EXPECT_EQ(Call(p, "FinishGame", {{"game", "Murder"}, {"status", "Lose"}}).status, 200);
  EXPECT_EQ(Call(p, "FinishGame", {{"game", "Murder"}, {"status", "Draw"}}).code(), 1000);
  EXPECT_EQ(Balance(*store_, p.playerId, "XP"), 135);
  EXPECT_EQ(Balance(*store_, p.playerId, "SC"), 15);
  ApiResult board = api().Get("/v1/leaderboards/Games?start=0&max=20", p.ticket);
  ASSERT_EQ(board.body["leaderboard"].size(), 1u);
  // Both rounds count as games, but only the first as a win.
  EXPECT_EQ(board.body["leaderboard"][0]["statValue"], 2);
  EXPECT_EQ(board.body["leaderboard"][0]["profile"]["statistics"]["Wins"], 1);
  ExpectLedgerMatchesBalances(*store_);
}

TEST_P(FunctionsHttp, AdvertRewards) {
  Player p = RegisterPlayer(api(), "watcher");
  // The boolean picks the currency: false pays 10 SC, true pays 5 GC. A string is refused, not
  // converted.
  EXPECT_EQ(Call(p, "WatchAdd", {{"type", false}}).result(), "10 SC");
  EXPECT_EQ(Call(p, "WatchAdd", {{"type", true}}).result(), "5 GC");
  EXPECT_EQ(Call(p, "WatchAdd", {{"type", "yes"}}).code(), 1000);
  EXPECT_EQ(Call(p, "FinishVideo", {{"id", 0}}).result(), "2 GC");
  EXPECT_EQ(Call(p, "FinishVideo", {{"id", 9}}).code(), 1071);
  EXPECT_EQ(Balance(*store_, p.playerId, "SC"), 10);
  EXPECT_EQ(Balance(*store_, p.playerId, "GC"), 7);
}

TEST_P(FunctionsHttp, DealsAreConsumedOnce) {
  Player p = RegisterPlayer(api(), "dealer");
  EXPECT_EQ(Call(p, "ConsumeDeal", {{"id", 0}}).result(), json({{"VirtualCurrency", "GC"}, {"BalanceChange", 50}}));
  // A refused deal is still a successful call with an empty object as its result, whereas an id of
  // the wrong type gives an error code.
  EXPECT_EQ(Call(p, "ConsumeDeal", {{"id", 0}}).result(), json::object()) << "a consumed deal is refused";
  EXPECT_EQ(Call(p, "ConsumeDeal", {{"id", 1}}).result(), json({{"VirtualCurrency", "SC"}, {"BalanceChange", 20}}));
  EXPECT_EQ(Call(p, "ConsumeDeal", {{"id", 7}}).result(), json::object()) << "no such deal";
  EXPECT_EQ(Call(p, "ConsumeDeal", {{"id", "0"}}).code(), 1000);
  // The list is stored as JSON text. It holds each paid deal once, so neither the repeated 0 nor
  // the unknown 7 is added.
  EXPECT_EQ(json::parse(ReadOnly(p)["ConsumedDeals"].get<std::string>()), json({0, 1}));
  EXPECT_EQ(Balance(*store_, p.playerId, "GC"), 50);
  ApiResult title = api().Get("/v1/title-data?keys=Version,Missing", p.ticket);
  // A key that does not exist is left out of the answer, not returned as null.
  EXPECT_EQ(title.body["data"], json({{"Version", "1.5"}}));
}

TEST_P(FunctionsHttp, CraftingChecksTheContract) {
  Player p = RegisterPlayer(api(), "crafter");
  Player other = RegisterPlayer(api(), "bystander");
  // Four skins are bought for a contract of three, so that the last one can show what was kept.
  Buy(p, "skin_ind", 4);
  Buy(p, "hat_ind", 1);
  Buy(p, "skin_cov", 3);
  Buy(other, "skin_ind", 1);
  const auto skins = Owned(p, "skin_ind");
  const auto hat = Owned(p, "hat_ind");
  const auto covert = Owned(p, "skin_cov");
  const auto theirs = Owned(other, "skin_ind");
  const json bundle = json::array({"00000"});
  struct Case {
    const char* label;
    json items;
    json bundle;
    int code;
  };
  // Each row breaks one rule of a contract of three. Contracts that break its terms answer 1000;
  // an item the caller does not own or a bundle that does not exist answers 1071. The duplicate
  // row lists three entries but only two instances, so a plain count would let it pass.
  const std::vector<Case> refused = {
      {"fewer than the contract size", {skins[0], skins[1]}, bundle, 1000},
      {"the same instance twice", {skins[0], skins[0], skins[1]}, bundle, 1000},
      {"another type", {skins[0], skins[1], hat[0]}, bundle, 1000},
      {"someone else's item", {skins[0], skins[1], theirs[0]}, bundle, 1071},
      {"no recipe for the quality", {covert[0], covert[1], covert[2]}, bundle, 1000},
      {"unknown bundle", {skins[0], skins[1], skins[2]}, json::array({"99999"}), 1071},
      {"items not a list", "abc", bundle, 1000},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(Call(p, "craftItems", {{"items", c.items}, {"bundle", c.bundle}}).code(), c.code) << c.label;
  }
  EXPECT_EQ(Owned(p, "skin_ind").size(), 4u) << "a refused contract consumes nothing";
  EXPECT_EQ(Owned(other, "skin_ind"), theirs);

  ApiResult crafted = Call(p, "craftItems", {{"items", {skins[0], skins[1], skins[2]}}, {"bundle", bundle}});
  ASSERT_EQ(crafted.status, 200) << crafted.body.dump();
  const json& grants = crafted.result()["ItemGrantResults"];
  ASSERT_EQ(grants.size(), 1u);
  EXPECT_EQ(grants[0]["ItemId"], "skin_spec");
  EXPECT_EQ(grants[0]["Result"], true);
  // Comparing the id, not just the count, shows that exactly the three named instances were used
  // up.
  EXPECT_EQ(Owned(p, "skin_ind"), std::vector<std::string>{skins[3]});
  EXPECT_EQ(Owned(p, "skin_spec").size(), 1u);
}

TEST_P(FunctionsHttp, PromoCodes) {
  Player p = RegisterPlayer(api(), "promo_1");
  Player q = RegisterPlayer(api(), "promo_2");
  // Case does not matter: free50 and FREE50 are one code, so the second call is a repeat by the
  // same player. Used and invalid codes come back as text in a normal result, while a success
  // returns the amount.
  EXPECT_EQ(Call(p, "RedeemPromoCode", {{"promoCode", "free50"}}).result(), 50);
  EXPECT_EQ(Call(p, "RedeemPromoCode", {{"promoCode", "FREE50"}}).result(), "PromoCodeUsed");
  EXPECT_EQ(Call(p, "RedeemPromoCode", {{"promoCode", "NOPE"}}).result(), "PromoCodeInvalid");
  EXPECT_EQ(Call(p, "RedeemPromoCode", {{"promoCode", "ONCE"}}).result(), 10);
  EXPECT_EQ(Call(q, "RedeemPromoCode", {{"promoCode", "ONCE"}}).result(), "PromoCodeUsed") << "its one use is gone";
  EXPECT_EQ(Call(q, "RedeemPromoCode", {{"promoCode", "FREE50"}}).result(), 50);
  EXPECT_EQ(Balance(*store_, p.playerId, "GC"), 50);
  EXPECT_EQ(Balance(*store_, q.playerId, "SC"), 0);
}

TEST_P(FunctionsHttp, ReferralsAndProfiles) {
  Player referrer = RegisterPlayer(api(), "referrer");
  Player newcomer = RegisterPlayer(api(), "newcomer");
  Player late = RegisterPlayer(api(), "latecomer");
  // The code is the referrer's player id. A player's own id is refused, as is one that belongs to
  // nobody.
  EXPECT_EQ(Call(newcomer, "RedeemReferral", {{"referralCode", newcomer.playerId}}).result(), "ReferralCodeInvalid");
  EXPECT_EQ(Call(newcomer, "RedeemReferral", {{"referralCode", "FFFFFFFFFFFFFFFF"}}).result(), "ReferralCodeInvalid");
  ApiResult redeemed = Call(newcomer, "RedeemReferral", {{"referralCode", referrer.playerId}});
  ASSERT_TRUE(redeemed.result().is_array()) << redeemed.body.dump();
  EXPECT_EQ(redeemed.result()[0]["itemId"], "referralBadge");
  EXPECT_EQ(redeemed.result()[0]["annotation"], referrer.playerId);
  EXPECT_EQ(Call(newcomer, "RedeemReferral", {{"referralCode", late.playerId}}).result(), "ReferralAlreadyRedeemed");
  ASSERT_TRUE(Call(late, "RedeemReferral", {{"referralCode", referrer.playerId}}).result().is_array());
  EXPECT_EQ(json::parse(ReadOnly(referrer)["Referrals"].get<std::string>()), json({newcomer.playerId, late.playerId}));
  EXPECT_EQ(Balance(*store_, referrer.playerId, "GC"), 14);
  EXPECT_EQ(Balance(*store_, newcomer.playerId, "GC"), 5);

  // Unknown ids are skipped without an error: three are asked for and two come back.
  ApiResult loaded = Call(referrer, "LoadReferrals", {{"referrals", {newcomer.playerId, late.playerId, "0000"}}});
  ASSERT_EQ(loaded.result().size(), 2u);
  EXPECT_EQ(loaded.result()[0]["displayName"], "newcomer");
  json eleven = json::array();
  // The same valid id eleven times is still refused, so the length of the list counts and not the
  // number of different players.
  for (int i = 0; i < 11; ++i) eleven.push_back(newcomer.playerId);
  EXPECT_EQ(Call(referrer, "LoadReferrals", {{"referrals", eleven}}).code(), 1000);

  ApiResult profile = Call(newcomer, "GetPlayerProfile", {{"request", {{"playerId", referrer.playerId}}}});
  ASSERT_EQ(profile.status, 200) << profile.body.dump();
  EXPECT_EQ(profile.result()["profile"]["displayName"], "referrer");
  EXPECT_EQ(profile.result()["virtualCurrency"]["GC"], 14);
  EXPECT_TRUE(profile.result()["readOnlyData"].contains("Referrals"));
  EXPECT_EQ(Call(newcomer, "GetPlayerProfile", {{"request", {{"playerId", "0000000000000000"}}}}).code(), 1001);
  // The player id has to sit inside request; at the top level it is a bad argument, 1000, unlike
  // an unknown player, 1001.
  EXPECT_EQ(Call(newcomer, "GetPlayerProfile", {{"playerId", referrer.playerId}}).code(), 1000);
  EXPECT_EQ(Call(newcomer, "NoSuchFunction", json::object()).code(), 1123);
}

TEST_P(FunctionsHttp, AReferrerIsPaidForTheFirstReferralsOnly) {
  Player referrer = RegisterPlayer(api(), "capped");
  std::vector<std::string> referred;
  // The order of redemption decides who is paid for. The first two bring the referrer 14 GC and
  // the third adds nothing, though the third newcomer still gets the usual 5.
  for (const char* name : {"first", "second", "third"}) {
    Player newcomer = RegisterPlayer(api(), name);
    ASSERT_TRUE(Call(newcomer, "RedeemReferral", {{"referralCode", referrer.playerId}}).result().is_array());
    EXPECT_EQ(Balance(*store_, newcomer.playerId, "GC"), 5) << name;
    referred.push_back(newcomer.playerId);
  }
  // The content pays for two referrals; the third is still linked and listed.
  EXPECT_EQ(Balance(*store_, referrer.playerId, "GC"), 14);
  EXPECT_EQ(json::parse(ReadOnly(referrer)["Referrals"].get<std::string>()), json(referred));
}

TEST_P(FunctionsHttp, FriendChangesAllowedAndRefused) {
  Player a = RegisterPlayer(api(), "friend_a");
  Player b = RegisterPlayer(api(), "friend_b");
  Player c = RegisterPlayer(api(), "friend_c");
  // Here id names the player whose list is written and friendId the entry in it, so one request
  // between two players takes two calls. The tag is json because it may be a number, a numeric
  // string or a word.
  struct Step {
    const char* label;
    const Player* caller;
    std::string id, friendId;
    json tag;
    int code;
  };
  // Tag 2 marks a request sent, 1 a request received and 0 a friend. The first two rows set up A's
  // request, and the two accepting rows turn both entries into friends. A forbidden change answers
  // 1089, a malformed argument 1000, an unknown player 1001. Rows cannot be reordered freely:
  // writing 0 to A's own entry is refused before B accepts and is fine afterwards.
  const std::vector<Step> steps = {
      {"A asks B: A's own entry", &a, a.playerId, b.playerId, 2, 0},
      {"A asks B: B's entry", &a, b.playerId, a.playerId, 1, 0},
      {"A cannot accept for B", &a, b.playerId, a.playerId, 0, 1089},
      {"A cannot mark itself a friend", &a, a.playerId, b.playerId, 0, 1089},
      {"C cannot write A's entry for B", &c, a.playerId, b.playerId, 0, 1089},
      {"C cannot make B A's friend", &c, b.playerId, a.playerId, "friend", 1089},
      {"B cannot invent a request from C", &b, b.playerId, c.playerId, 1, 1089},
      {"B cannot mark C as asking", &b, c.playerId, b.playerId, 2, 1089},
      {"status no player writes", &b, b.playerId, a.playerId, 4, 1089},
      {"not a status", &b, b.playerId, a.playerId, "bestie", 1000},
      {"own entry for itself", &b, b.playerId, b.playerId, 2, 1000},
      {"unknown player", &a, a.playerId, "0000000000000000", 2, 1001},
      {"B accepts: B's entry", &b, b.playerId, a.playerId, 0, 0},
      {"B accepts: A's entry", &b, a.playerId, b.playerId, "0", 0},
      {"A cannot turn the friendship back into a request", &a, a.playerId, b.playerId, 2, 1089},
      {"setting what is already there", &a, a.playerId, b.playerId, 0, 0},
  };
  for (const auto& step : steps) {
    ApiResult result =
        Call(*step.caller, "SetFriendStatus", {{"id", step.id}, {"friendId", step.friendId}, {"tag", step.tag}});
    EXPECT_EQ(result.code(), step.code) << step.label << ": " << result.body.dump();
  }
  json friendsOfA = api().Get("/v1/players/me/friends", a.ticket).body["friends"];
  // One entry shows that the refused rows left nothing behind in A's list, such as an entry for C.
  ASSERT_EQ(friendsOfA.size(), 1u);
  EXPECT_EQ(friendsOfA[0]["friendPlayerId"], b.playerId);
  EXPECT_EQ(friendsOfA[0]["tags"], json({"friend"}));
  EXPECT_EQ(friendsOfA[0]["profile"]["displayName"], "friend_b");
  EXPECT_TRUE(api().Get("/v1/players/me/friends", c.ticket).body["friends"].empty());

  // A request answered with a decline leaves nothing on either side.
  ASSERT_EQ(Call(c, "SetFriendStatus", {{"id", c.playerId}, {"friendId", a.playerId}, {"tag", 2}}).code(), 0);
  ASSERT_EQ(Call(c, "SetFriendStatus", {{"id", a.playerId}, {"friendId", c.playerId}, {"tag", 1}}).code(), 0);
  EXPECT_EQ(api().Get("/v1/players/me/friends", a.ticket).body["friends"].size(), 2u);
  // One call by either side clears both lists: A removes C and C's list is checked, then B removes
  // A and A's list is checked.
  EXPECT_EQ(Call(a, "RemoveFriend", {{"friendId", c.playerId}}).status, 200);
  EXPECT_TRUE(api().Get("/v1/players/me/friends", c.ticket).body["friends"].empty());
  EXPECT_EQ(Call(b, "RemoveFriend", {{"friendId", a.playerId}}).status, 200);
  EXPECT_TRUE(api().Get("/v1/players/me/friends", a.ticket).body["friends"].empty());
}

}  // namespace
}  // namespace tavro::backendtest
