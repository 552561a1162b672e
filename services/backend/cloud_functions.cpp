/*
 * Runs the named functions a player calls with JSON arguments. RunCloudFunction finds the name in
 * a table, builds a RequestOnce from the player, the optional request id and a hash of the call,
 * and hands both to the function. Those that pay or take something check their arguments against
 * one snapshot of the content, then open a write transaction, check the session and make their
 * changes inside once.Run, so that the changes and the request id's claim stand or fall together.
 * Most refusals are ApiErrors, but promo codes and referrals answer some with a plain string.
 */
#include "services/backend/cloud_functions.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "protocol/request_ids.h"
#include "services/backend/accounts.h"
#include "services/backend/advert_caps.h"
#include "services/backend/economy.h"
#include "services/backend/errors.h"
#include "services/backend/friends.h"
#include "services/backend/json_args.h"
#include "services/backend/play_ledger.h"
#include "services/backend/player_data.h"
#include "services/backend/request_once.h"
#include "services/backend/secrets.h"
#include "services/backend/time_format.h"

namespace tavro::backendsvc {

using nlohmann::json;

namespace {

using Function = std::function<json(ServiceContext&, const Session&, const json&, const RequestOnce&)>;

// Accepts only a game the given content knows. Callers pass the snapshot they go on working with,
// so the check and the rules that follow agree even if new content is seeded meanwhile.
std::string RequireGame(const ServerContent& content, const json& args) {
  std::string game = RequireString(args, "game", 64);
  if (!content.games.contains(game)) throw ApiError(ErrorCode::InvalidParams, "unknown game \"" + game + "\"");
  return game;
}

// Reports a minute of play. The clock is read once, so the session check, the request claim and
// the play rules share one moment.
json AddPlayedTime(ServiceContext& ctx, const Session& session, const json& args, const RequestOnce& once) {
  auto content = ctx.content.Get();
  const std::string game = RequireGame(*content, args);
  const PlayRules rules{*content, ctx.settings, ctx.clock.NowMillis()};
  PlayTally tally;
  json answer = WriteTx(ctx.db, [&](SqlTransaction& tx) {
    // Starts the count afresh each time the body runs; otherwise a transaction that had to be
    // repeated would count its report twice.
    tally = {};
    CheckSession(tx, session, rules.nowMillis / 1000);
    return once.Run(tx, rules.nowMillis / 1000, [&] {
      LockPlayer(tx, session.playerId);
      ReportMinute(tx, rules, session.playerId, game, tally);
      return json(true);
    });
  });
  // Added only once WriteTx has returned, so a transaction that throws adds nothing to the shared
  // counts. If once.Run answers without calling its body, the tally is empty.
  ctx.play.Add(tally);
  return answer;
}

// The answer is the same whether the report is paid, held or never matched:
// the client ignores it, and a player learns nothing from probing.
json FinishGame(ServiceContext& ctx, const Session& session, const json& args, const RequestOnce& once) {
  auto content = ctx.content.Get();
  const std::string game = RequireGame(*content, args);
  const std::string status = RequireString(args, "status", 16);
  // The rewards table decides which statuses exist, so a status without a reward entry is refused
  // before a transaction is opened.
  if (!content->matchRewards.contains(status)) {
    throw ApiError(ErrorCode::InvalidParams, "status must be \"Won\" or \"Lose\"");
  }
  const PlayRules rules{*content, ctx.settings, ctx.clock.NowMillis()};
  PlayTally tally;
  json answer = WriteTx(ctx.db, [&](SqlTransaction& tx) {
    tally = {};
    CheckSession(tx, session, rules.nowMillis / 1000);
    return once.Run(tx, rules.nowMillis / 1000, [&] {
      LockPlayer(tx, session.playerId);
      ReportFinish(tx, rules, session.playerId, game, status, tally);
      return json::object();
    });
  });
  ctx.play.Add(tally);
  return answer;
}

// The client's word that an advert was watched pays only within the advert
// caps; a retry with the same request id answers again without counting.
json GrantAdvertRewardFrom(ServiceContext& ctx, const Session& session, const std::vector<Reward>& rewards,
                           const std::string& reason, const RequestOnce& once) {
  // Drawn before the transaction, so a repeated body pays the same reward instead of drawing
  // again. The reference points into the caller's content, which the caller must keep alive until
  // this returns.
  const Reward& reward = PickWeighted(rewards);
  const std::int64_t nowMillis = ctx.clock.NowMillis();
  const std::int64_t now = nowMillis / 1000;
  return WriteTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, now);
    return once.Run(tx, now, [&] {
      // Claimed before the grant and in the same transaction: when the caps refuse by throwing, no
      // reward is given, and when the grant fails, the claim is undone as well.
      ClaimAdvertReward(tx, ctx.settings, session.playerId, nowMillis);
      // The random part gives each advert grant a tag of its own, since the same player may earn
      // the same kind of reward many times.
      GrantReward(tx, session.playerId, reward, reason, reason + ":" + RandomHexId(), now);
      return json(reward.key);
    });
  });
}

// The "type" flag picks the reward list: true for the special one, false for the normal one.
json WatchAdd(ServiceContext& ctx, const Session& session, const json& args, const RequestOnce& once) {
  const bool special = RequireBool(args, "type");
  auto content = ctx.content.Get();
  return GrantAdvertRewardFrom(ctx, session, special ? content->adRewardsSpecial : content->adRewardsNormal,
                               special ? "advert special" : "advert", once);
}

// Each video id has its own reward list, and the id becomes part of the reason, such as "video 3".
json FinishVideo(ServiceContext& ctx, const Session& session, const json& args, const RequestOnce& once) {
  const std::int64_t id = RequireInteger(args, "id");
  auto content = ctx.content.Get();
  auto rewards = content->videoRewards.find(id);
  if (rewards == content->videoRewards.end()) {
    throw ApiError(ErrorCode::ItemNotFound, "no rewarded video " + std::to_string(id));
  }
  return GrantAdvertRewardFrom(ctx, session, rewards->second, "video " + std::to_string(id), once);
}

// Pays a deal's award once per player. An unknown deal and one already consumed both answer an
// empty object rather than an error; a paid one answers the currency and the amount.
json ConsumeDeal(ServiceContext& ctx, const Session& session, const json& args, const RequestOnce& once) {
  const std::int64_t id = RequireInteger(args, "id");
  auto content = ctx.content.Get();
  const std::int64_t now = ctx.clock.NowSeconds();
  return WriteTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, now);
    return once.Run(tx, now, [&]() -> json {
      auto deal = content->deals.find(id);
      if (deal == content->deals.end()) return json::object();
      // Locked before the list is read. Otherwise two calls at once could both find the id missing
      // and both pay.
      LockPlayer(tx, session.playerId);
      json consumed = ReadOnlyArray(tx, session.playerId, "ConsumedDeals");
      // With [3,7] stored, id 7 ends here unpaid, while id 5 makes the list [3,7,5] and is paid.
      // This list guards against a second payment even when the caller sends a new request id or
      // none.
      if (std::find(consumed.begin(), consumed.end(), json(id)) != consumed.end()) return json::object();
      consumed.push_back(id);
      SetReadOnlyValue(tx, session.playerId, "ConsumedDeals", consumed.dump());
      const std::string tag = "deal:" + std::to_string(id);
      ChangeBalance(tx, session.playerId, deal->second.currency, deal->second.award, "deal " + std::to_string(id), tag,
                    now);
      return json{{"VirtualCurrency", deal->second.currency}, {"BalanceChange", deal->second.award}};
    });
  });
}

// Accepts "x" as well as ["x"]; an empty list or one with two ids is refused. The contains check
// must come first, because reading a missing member of a const object is undefined.
std::string RequireBundle(const json& args) {
  if (!args.contains("bundle")) throw ApiError(ErrorCode::InvalidParams, "missing member \"bundle\"");
  const json& bundle = args["bundle"];
  if (bundle.is_string()) return bundle.get<std::string>();
  if (bundle.is_array() && bundle.size() == 1 && bundle[0].is_string()) return bundle[0].get<std::string>();
  throw ApiError(ErrorCode::InvalidParams, "member \"bundle\" must be a list holding one bundle id");
}

// Trades a fixed number of like items for random results of a recipe. The list's form, the bundle
// and the item count are checked before the transaction; ownership, type and quality are checked
// inside it, where the rows are locked.
json CraftItems(ServiceContext& ctx, const Session& session, const json& args, const RequestOnce& once) {
  const json& items = RequireArray(args, "items", 100);
  std::vector<std::string> instanceIds;
  for (const auto& item : items) {
    if (!item.is_string() || item.get_ref<const std::string&>().size() > 64) {
      throw ApiError(ErrorCode::InvalidParams, "member \"items\" must list item instance ids");
    }
    instanceIds.push_back(item.get<std::string>());
  }
  // A set keeps one of each id, so ["a","a"] shrinks from 2 to 1 and is refused. Without this, one
  // item could fill two places of a contract, as its row is still there for both reads below.
  if (std::set<std::string>(instanceIds.begin(), instanceIds.end()).size() != instanceIds.size()) {
    throw ApiError(ErrorCode::InvalidParams, "an item instance is listed twice");
  }
  const std::string bundleId = RequireBundle(args);
  auto content = ctx.content.Get();
  auto bundle = content->craftBundles.find(bundleId);
  if (bundle == content->craftBundles.end()) {
    throw ApiError(ErrorCode::ItemNotFound, "no craft bundle \"" + bundleId + "\"");
  }
  if (static_cast<int>(instanceIds.size()) != bundle->second.contractSize) {
    throw ApiError(ErrorCode::InvalidParams,
                   "a contract takes exactly " + std::to_string(bundle->second.contractSize) + " items");
  }
  const std::int64_t now = ctx.clock.NowSeconds();
  return WriteTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, now);
    return once.Run(tx, now, [&]() {
      // Points into the content snapshot, which the outer variable keeps alive. The first item
      // sets the type and quality the others must share.
      const CatalogItem* first = nullptr;
      for (const auto& instanceId : instanceIds) {
        // Asking for the player id too keeps others' items out, and they look the same as missing
        // ones. The lock clause depends on the database engine and holds the row until the
        // contract is done.
        auto rows = tx.Query(std::string("SELECT item_id FROM inventory WHERE instance_id = $1 AND player_id = $2") +
                                 std::string(LockRowsClause(tx.engine())),
                             {instanceId, session.playerId});
        if (rows.empty())
          throw ApiError(ErrorCode::ItemNotFound, "no item instance \"" + instanceId + "\" in your inventory");
        const CatalogItem* item = content->FindItem(rows.front().Text(0));
        if (!item) throw ApiError(ErrorCode::InvalidParams, "item \"" + rows.front().Text(0) + "\" cannot be crafted");
        if (!first) first = item;
        if (item->itemClass != first->itemClass || item->quality != first->quality) {
          throw ApiError(ErrorCode::InvalidParams, "all items of a contract must share one type and one quality");
        }
      }
      const CraftRecipe* recipe = bundle->second.Find(first->itemClass, first->quality);
      if (!recipe) {
        throw ApiError(ErrorCode::InvalidParams, "no recipe crafts " + ItemClassName(first->itemClass) +
                                                     " items of quality " + ItemQualityName(first->quality));
      }
      // Runs only after every item has been checked and a recipe found, so a refused contract
      // deletes nothing.
      for (const auto& instanceId : instanceIds) {
        tx.Execute("DELETE FROM inventory WHERE instance_id = $1 AND player_id = $2", {instanceId, session.playerId});
      }
      // One id for the whole contract, so its grants can be told to belong together.
      const std::string request = "craft:" + RandomHexId();
      json results = json::array();
      // Draws anew for each grant, so the same result can come up more than once.
      for (int i = 0; i < recipe->grants; ++i) {
        json instance =
            GrantReward(tx, session.playerId, PickWeighted(recipe->results), "craft " + bundleId, request, now);
        // A reward that produced no item instance is still granted but has no entry in the answer,
        // which may therefore list fewer results than the recipe grants.
        if (instance.is_null()) continue;
        // May be null if the catalog lacks the item; the display name then falls back to the item
        // id.
        const CatalogItem* granted = content->FindItem(instance["itemId"].get<std::string>());
        results.push_back(json{{"ItemId", instance["itemId"]},
                               {"ItemInstanceId", instance["itemInstanceId"]},
                               {"Result", true},
                               {"PurchaseDate", instance["purchaseDate"]},
                               {"RemainingUses", 1},
                               {"CatalogVersion", "main"},
                               {"DisplayName", granted ? granted->displayName : instance["itemId"].get<std::string>()},
                               {"UnitPrice", 0},
                               {"PlayFabId", session.playerId}});
      }
      return json{{"ItemGrantResults", results}};
    });
  });
}

// Pays a promo code once per player and, where the code has a limit, only so many times in all.
// Success answers the amount as a number, a refusal answers a string.
json RedeemPromoCode(ServiceContext& ctx, const Session& session, const json& args, const RequestOnce& once) {
  std::string code = RequireString(args, "promoCode", 64);
  // Upper-cases the input so "spring" finds "SPRING"; codes in the content must be stored in upper
  // case to be found. The unsigned char matters because toupper is undefined for negative values.
  std::transform(code.begin(), code.end(), code.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  auto content = ctx.content.Get();
  auto promo = content->promoCodes.find(code);
  if (promo == content->promoCodes.end()) return "PromoCodeInvalid";
  const std::int64_t now = ctx.clock.NowSeconds();
  return WriteTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, now);
    return once.Run(tx, now, [&]() -> json {
      // Checked before the shared counter, so a player who tries the code again doesn't use up one
      // of its uses.
      if (!tx.Query("SELECT 1 FROM promo_redemptions WHERE code = $1 AND player_id = $2", {code, session.playerId})
               .empty()) {
        return "PromoCodeUsed";
      }
      if (promo->second.maxUses) {
        // Makes sure a counter row exists for the update below; if another player has already
        // created it, the insert does nothing.
        tx.Execute("INSERT INTO promo_uses (code, uses) VALUES ($1, 0) ON CONFLICT (code) DO NOTHING", {code});
        // Tests and raises the counter in one statement, so players redeeming together can't pass
        // the limit. With a limit of 2 the counter goes 0, 1, 2; the third try finds 2 < 2 false,
        // changes no row and is answered as used.
        if (tx.Execute("UPDATE promo_uses SET uses = uses + 1 WHERE code = $1 AND uses < $2",
                       {code, *promo->second.maxUses}) == 0) {
          return "PromoCodeUsed";
        }
      }
      tx.Execute("INSERT INTO promo_redemptions (code, player_id, created) VALUES ($1, $2, $3)",
                 {code, session.playerId, now});
      // In the same transaction as the redemption row, so a code is never marked redeemed without
      // being paid, or the reverse.
      ChangeBalance(tx, session.playerId, promo->second.currency, promo->second.amount, "promo " + code,
                    "promo:" + code, now);
      return promo->second.amount;
    });
  });
}

// Ties the calling player to the one who referred them, once for good: the caller gets a badge and
// a reward, the referrer a reward while paid referrals remain. Success answers a list holding the
// badge's grant.
json RedeemReferral(ServiceContext& ctx, const Session& session, const json& args, const RequestOnce& once) {
  const std::string referrer = RequireString(args, "referralCode", 64);
  auto content = ctx.content.Get();
  const std::int64_t now = ctx.clock.NowSeconds();
  return WriteTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, now);
    // Both players' rows are locked, in id order, before either is read for
    // update and before the request id's claim locks the caller's row.
    LockPlayer(tx, std::min(referrer, session.playerId));
    // Suppose players "a" and "b" redeem each other at once: both calls lock "a" first, so one
    // waits for the other instead of each holding the row the other needs.
    LockPlayer(tx, std::max(referrer, session.playerId));
    return once.Run(tx, now, [&]() -> json {
      // Refuses naming oneself, and a referrer who has no public account.
      if (referrer == session.playerId || !PublicAccount(tx, referrer)) return "ReferralCodeInvalid";
      // The lock taken above keeps this value from changing before the update, so two referrals
      // sent together can't both find it empty.
      auto me = tx.Query("SELECT referred_by FROM players WHERE id = $1", {session.playerId});
      if (!me.front().IsNull(0)) return "ReferralAlreadyRedeemed";
      tx.Execute("UPDATE players SET referred_by = $2 WHERE id = $1", {session.playerId, referrer});
      const std::string request = "referral:" + session.playerId;
      json granted =
          json::array({GrantItem(tx, session.playerId, content->referral.badgeItemId, referrer, request, now)});
      ChangeBalances(tx, session.playerId, content->referral.refereeReward, "referred by " + referrer, request, now);
      json referrals = ReadOnlyArray(tx, referrer, "Referrals");
      const auto& paid = content->referral.paidReferrals;
      // Counts the referrals made before this one: with 5 paid, the fifth finds 4 and pays, the
      // sixth finds 5 and doesn't. No limit set means all are paid. The new referral is added to
      // the list either way.
      if (!paid || static_cast<std::int64_t>(referrals.size()) < *paid) {
        ChangeBalances(tx, referrer, content->referral.referrerReward, "referred " + session.playerId, request, now);
      }
      referrals.push_back(session.playerId);
      SetReadOnlyValue(tx, referrer, "Referrals", referrals.dump());
      return granted;
    });
  });
}

// Looks up several players at once. Ids without a public account are left out, so the answer can
// be shorter than the request; the rest keep their order.
json LoadReferrals(ServiceContext& ctx, const Session& session, const json& args) {
  const json& ids = RequireArray(args, "referrals", 10);
  for (const auto& id : ids) {
    if (!id.is_string() || id.get_ref<const std::string&>().size() > 64) {
      throw ApiError(ErrorCode::InvalidParams, "member \"referrals\" must list player ids");
    }
  }
  return ReadTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, ctx.clock.NowSeconds());
    json accounts = json::array();
    for (const auto& id : ids) {
      if (auto account = PublicAccount(tx, id.get<std::string>())) accounts.push_back(*account);
    }
    return accounts;
  });
}

// Gathers what any player may see of another: profile, inventory, balances and a few read-only
// values.
json GetPlayerProfile(ServiceContext& ctx, const Session& session, const json& args) {
  const std::string playerId = RequireString(RequireObject(args, "request"), "playerId", 64);
  auto content = ctx.content.Get();
  const std::int64_t now = ctx.clock.NowSeconds();
  return ReadTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, now);
    if (!PublicAccount(tx, playerId)) throw ApiError(ErrorCode::AccountNotFound, "no player \"" + playerId + "\"");
    json data = json::object();
    // A fixed list, so other read-only keys of that player don't show up here. A key with no value
    // is left out rather than sent as null.
    for (const char* key : {"ConsumedDeals", "Referrals", "Status"}) {
      if (auto value = ReadOnlyValue(tx, playerId, key)) data[key] = *value;
    }
    return json{{"profile", ProfileOf(tx, playerId, now)},
                {"inventory", InventoryItems(tx, playerId)},
                {"virtualCurrency", VirtualCurrency(tx, *content, playerId)},
                {"readOnlyData", data}};
  });
}

// The line a player writes on their profile, shown to everyone who opens it.
json SetStatus(ServiceContext& ctx, const Session& session, const json& args) {
  const std::string status = RequireString(args, "status", 200);
  if (!IsCleanText(status)) throw ApiError(ErrorCode::InvalidParams, "member \"status\" is not printable text");
  const std::int64_t now = ctx.clock.NowSeconds();
  WriteTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, now);
    // Overwrites the earlier line, so sending the same status again ends in the same state, and
    // the function needs no request id.
    SetReadOnlyValue(tx, session.playerId, "Status", status);
  });
  return json{{"status", status}};
}

// Every function gets a RequestOnce; one that takes no requestId
// (protocol::FunctionTakesRequestId) refuses one, since repeating it changes
// nothing a retry must guard, and ignores its RequestOnce.
template <json (*Run)(ServiceContext&, const Session&, const json&)>
json WithoutRequestId(ServiceContext& ctx, const Session& session, const json& args, const RequestOnce&) {
  // Run is fixed at compile time, so each wrapped function becomes a plain function with the
  // signature the table expects.
  return Run(ctx, session, args);
}

// Built on the first call, which C++ makes safe across threads, and only read afterwards. Names
// are matched exactly, including case, as in "craftItems". A new entry also needs
// protocol::FunctionTakesRequestId to agree on whether it takes a request id.
const std::map<std::string, Function>& Functions() {
  static const std::map<std::string, Function> functions = {
      {"AddPlayedTime", AddPlayedTime},
      {"FinishGame", FinishGame},
      {"WatchAdd", WatchAdd},
      {"FinishVideo", FinishVideo},
      {"ConsumeDeal", ConsumeDeal},
      {"craftItems", CraftItems},
      {"RedeemPromoCode", RedeemPromoCode},
      {"RedeemReferral", RedeemReferral},
      {"SetFriendStatus", WithoutRequestId<SetFriendStatus>},
      {"RemoveFriend", WithoutRequestId<RemoveFriend>},
      {"LoadReferrals", WithoutRequestId<LoadReferrals>},
      {"GetPlayerProfile", WithoutRequestId<GetPlayerProfile>},
      {"SetStatus", WithoutRequestId<SetStatus>},
  };
  return functions;
}

}  // namespace

json RunCloudFunction(ServiceContext& ctx, const Session& session, const std::string& name, const json& args,
                      const std::optional<std::string>& requestId) {
  auto it = Functions().find(name);
  if (it == Functions().end()) throw ApiError(ErrorCode::FunctionNotFound, "no cloud function \"" + name + "\"");
  // Refused instead of ignored, so a caller can't believe that the id guards a call it has no
  // effect on.
  if (requestId && !protocol::FunctionTakesRequestId(name)) {
    throw ApiError(ErrorCode::InvalidParams, "cloud function \"" + name + "\" takes no requestId");
  }
  // The hash ties a request id to what was asked, so the same id sent with another function or
  // other arguments can be told from a true retry. JSON objects keep their members sorted, so
  // {"a":1,"b":2} and {"b":2,"a":1} hash alike.
  const RequestOnce once(session.playerId, requestId, Sha256Hex(json{{"function", name}, {"arguments", args}}.dump()));
  return it->second(ctx, session, args, once);
}

}  // namespace tavro::backendsvc
