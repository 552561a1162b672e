/*
 * Moves currency and items in and out of a player's account and reads them back as the JSON the
 * client gets. The small writing functions work inside a transaction their caller owns; Purchase
 * and UnlockContainer combine them after a session check and under RequestOnce, so payment, grant
 * and recorded answer belong to one transaction. An ordinary purchase skips that path and goes to
 * the database as one prepared operation. Prices, stores, bundles and drop tables come from a
 * content snapshot that each operation takes once and holds until it ends.
 */
#include "services/backend/economy.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "services/backend/accounts.h"
#include "services/backend/errors.h"
#include "services/backend/json_args.h"
#include "services/backend/request_once.h"
#include "services/backend/secrets.h"
#include "services/backend/storage/plain_purchase.h"
#include "services/backend/time_format.h"

namespace tavro::backendsvc {

using nlohmann::json;

namespace {

json InstanceJson(const std::string& itemId, const std::string& instanceId, const std::string& annotation,
                  std::int64_t purchaseDate) {
  return json{{"itemId", itemId},
              {"itemInstanceId", instanceId},
              {"annotation", annotation},
              {"purchaseDate", IsoTime(purchaseDate)}};
}

}  // namespace

std::int64_t ChangeBalance(SqlTransaction& tx, const std::string& playerId, const std::string& currency,
                           std::int64_t delta, const std::string& reason, const std::string& request,
                           std::int64_t now) {
  // A zero change only reads: it creates no balance row and writes no ledger row, and a currency
  // the player has no row for counts as 0.
  if (delta == 0) {
    auto rows = tx.Query("SELECT amount FROM balances WHERE player_id = $1 AND currency = $2", {playerId, currency});
    return rows.empty() ? 0 : rows.front().Int(0);
  }
  // Bounding delta first keeps the arithmetic below within 64 bits, both the negation of a debit
  // and the subtraction from the limit.
  if (delta > kMaxBalance || delta < -kMaxBalance) {
    throw ApiError(ErrorCode::InvalidParams, "amount " + std::to_string(delta) + " is out of range");
  }
  SqlRows rows;
  if (delta > 0) {
    // The limit is tested in the same statement that adds, so no other writer can slip between
    // check and change. With a balance of 999'999'999'999'990 and a delta of 20, the test compares
    // against 999'999'999'999'980, fails, and no row comes back. A first credit needs no such
    // test, because delta itself is within the limit.
    rows = tx.Query(
        "INSERT INTO balances (player_id, currency, amount) VALUES ($1, $2, $3) "
        "ON CONFLICT (player_id, currency) DO UPDATE SET amount = balances.amount + excluded.amount "
        "WHERE balances.amount <= $4 - excluded.amount RETURNING amount",
        {playerId, currency, delta, kMaxBalance});
    if (rows.empty()) {
      throw ApiError(ErrorCode::InvalidParams, "balance of " + currency + " would exceed its limit");
    }
  } else {
    // A delta of -30 needs an amount of at least 30: a balance of 30 becomes 0, while 29 matches
    // no row. A player without a row for the currency ends up in the same refusal.
    rows = tx.Query(
        "UPDATE balances SET amount = amount + $1 WHERE player_id = $2 AND currency = $3 AND amount >= $4 "
        "RETURNING amount",
        {delta, playerId, currency, -delta});
    if (rows.empty()) throw ApiError(ErrorCode::InsufficientFunds, "Insufficient funds");
  }
  std::int64_t balance = rows.front().Int(0);
  tx.Execute(
      "INSERT INTO ledger (player_id, currency, delta, balance_after, reason, request, created) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7)",
      {playerId, currency, delta, balance, reason, request, now});
  return balance;
}

// A throw partway leaves the earlier currencies already changed in the transaction, so callers
// must let the exception end it rather than catch it and carry on.
void ChangeBalances(SqlTransaction& tx, const std::string& playerId, const CurrencyAmounts& amounts,
                    const std::string& reason, const std::string& request, std::int64_t now) {
  for (const auto& [currency, amount] : amounts) ChangeBalance(tx, playerId, currency, amount, reason, request, now);
}

json GrantItem(SqlTransaction& tx, const std::string& playerId, const std::string& itemId,
               const std::string& annotation, const std::string& request, std::int64_t now) {
  std::string instanceId = RandomHexId();
  tx.Execute(
      "INSERT INTO inventory (instance_id, player_id, item_id, annotation, purchase_date, request) "
      "VALUES ($1, $2, $3, $4, $5, $6)",
      {instanceId, playerId, itemId, annotation, now, request});
  return InstanceJson(itemId, instanceId, annotation, now);
}

json GrantReward(SqlTransaction& tx, const std::string& playerId, const Reward& reward, const std::string& reason,
                 const std::string& request, std::int64_t now) {
  if (!reward.currency.empty()) ChangeBalance(tx, playerId, reward.currency, reward.amount, reason, request, now);
  // This nullptr becomes a JSON null, which UnlockContainer tests for so that a reward of currency
  // alone adds no entry to its list.
  if (reward.itemId.empty()) return nullptr;
  return GrantItem(tx, playerId, reward.itemId, "", request, now);
}

json InventoryItems(SqlTransaction& tx, const std::string& playerId) {
  json items = json::array();
  // Purchase dates are whole seconds and the items of a bundle share one, so the instance id
  // breaks ties and keeps the order stable between calls.
  for (const auto& row : tx.Query("SELECT item_id, instance_id, annotation, purchase_date FROM inventory "
                                  "WHERE player_id = $1 ORDER BY purchase_date, instance_id",
                                  {playerId})) {
    items.push_back(InstanceJson(row.Text(0), row.Text(1), row.Text(2), row.Int(3)));
  }
  return items;
}

json VirtualCurrency(SqlTransaction& tx, const ServerContent& content, const std::string& playerId) {
  json balances = json::object();
  // Starting from zero lists each currency of the content even without a row; a stored currency
  // that the content does not list is still added below.
  for (const auto& code : content.currencies) balances[code] = 0;
  for (const auto& row : tx.Query("SELECT currency, amount FROM balances WHERE player_id = $1", {playerId})) {
    balances[row.Text(0)] = row.Int(1);
  }
  return balances;
}

json GetInventory(ServiceContext& ctx, const Session& session) {
  // The most frequent request: the session check, the items and the balances
  // in one statement (one round trip to a database server).
  auto content = ctx.content.Get();
  // The first column tags the kind of row: 0 for the player, 1 for an item, 2 for a balance. The
  // columns of a union must agree in type, so numbers that share a column with text are cast to
  // text and read back with Int. Sorting by the tag puts the player's row first.
  SqlRows rows = RunTx(ctx.db, TxMode::SingleStatement, [&](SqlTransaction& tx) {
    return tx.Query(
        "SELECT 0, 0, CAST(banned_until AS TEXT), CAST(deleted AS TEXT), "
        "CAST((SELECT COUNT(*) FROM revoked_tickets WHERE ticket_hash = $2) AS TEXT) FROM players WHERE id = $1 "
        "UNION ALL SELECT 1, purchase_date, item_id, instance_id, annotation FROM inventory WHERE player_id = $1 "
        "UNION ALL SELECT 2, 0, currency, CAST(amount AS TEXT), '' FROM balances WHERE player_id = $1 "
        "ORDER BY 1, 2, 4",
        {session.playerId, session.ticketHash});
  });
  // Without a player row the result is empty or starts with another tag, and both count as not
  // found. The session is judged before any of the rows are turned into an answer.
  const bool found = !rows.empty() && rows.front().Int(0) == 0;
  CheckSessionState(found, found ? rows.front().Int(2) : 0, found && rows.front().Int(3) != 0,
                    found ? rows.front().Int(4) : 0, ctx.clock.NowSeconds());
  json items = json::array();
  json balances = json::object();
  for (const auto& code : content->currencies) balances[code] = 0;
  for (const auto& row : rows) {
    if (row.Int(0) == 1) items.push_back(InstanceJson(row.Text(2), row.Text(3), row.Text(4), row.Int(1)));
    if (row.Int(0) == 2) balances[row.Text(2)] = row.Int(3);
  }
  return json{{"inventory", items}, {"virtualCurrency", balances}};
}

json GetStore(ServiceContext& ctx, const std::string& storeId) {
  auto content = ctx.content.Get();
  auto it = content->stores.find(storeId);
  if (it == content->stores.end()) throw ApiError(ErrorCode::ItemNotFound, "no store \"" + storeId + "\"");
  json items = json::array();
  for (const auto& item : it->second.items) {
    items.push_back(json{{"itemId", item.itemId}, {"virtualCurrencyPrices", item.prices}});
  }
  return json{{"store", items}};
}

namespace {

// Why the store refuses to sell `itemId` at `price` in `currency`, if it does.
std::optional<ApiError> OfferProblem(const ServerContent& content, const std::string& storeId,
                                     const std::string& itemId, std::int64_t price, const std::string& currency) {
  auto store = content.stores.find(storeId);
  if (store == content.stores.end()) return ApiError(ErrorCode::ItemNotFound, "no store \"" + storeId + "\"");
  const StoreItem* offer = store->second.Find(itemId);
  if (!offer) return ApiError(ErrorCode::ItemNotFound, "store \"" + storeId + "\" has no item \"" + itemId + "\"");
  auto storePrice = offer->prices.find(currency);
  if (storePrice == offer->prices.end()) {
    return ApiError(ErrorCode::PriceMismatch, "item \"" + itemId + "\" is not sold for " + currency);
  }
  // The caller must name the store's exact price: 100 sent for an offer at 120 is refused, not
  // charged at 120.
  if (storePrice->second != price) {
    return ApiError(ErrorCode::PriceMismatch, "item \"" + itemId + "\" costs " + std::to_string(storePrice->second) +
                                                  " " + currency + ", not " + std::to_string(price));
  }
  return std::nullopt;
}

// A plain item through the storage's own purchase operation. Everything it
// writes, the answer included, is prepared here, so the database only checks
// and stores; its refusal is turned into the error the general path gives.
json PurchasePlainItem(ServiceContext& ctx, const Session& session, const std::string& storeId,
                       const std::string& itemId, std::int64_t price, const std::string& currency,
                       const std::optional<std::string>& requestId, const std::string& requestHash, std::int64_t now) {
  PlainPurchase purchase;
  purchase.playerId = session.playerId;
  purchase.ticketHash = session.ticketHash;
  purchase.requestId = requestId;
  purchase.requestHash = requestHash;
  purchase.itemId = itemId;
  purchase.instanceId = RandomHexId();
  purchase.currency = currency;
  purchase.price = price;
  purchase.reason = "purchase " + storeId + "/" + itemId;
  // The same tag marks what one purchase writes; a requestId of "abc" gives "purchase:abc", and
  // without an id a random one keeps separate purchases apart.
  purchase.request = "purchase:" + (requestId ? *requestId : RandomHexId());
  json answer = {{"items", json::array({InstanceJson(itemId, purchase.instanceId, "", now)})}};
  // The instance id is already chosen above, so the text kept for a repeat is the very answer
  // returned now.
  purchase.response = answer.dump();
  purchase.now = now;

  const PlainPurchaseResult result = ctx.db.PurchasePlainItem(purchase);
  if (result.purchased) return answer;
  // The order of these checks decides which error the caller sees: a bad session hides an earlier
  // answer, and an earlier answer is returned even if the balance would no longer cover the price.
  const std::optional<AccountStanding>& account = result.account;
  CheckSessionState(account.has_value(), account ? account->bannedUntil : 0, account && account->deleted,
                    account ? account->revocations : 0, now);
  if (result.earlier) {
    // An earlier answer belongs to this request only if the hashes agree; the same id sent with
    // another item or price has a different hash.
    RefuseReusedRequestId(*requestId, result.earlier->requestHash, requestHash, "purchase");
    return json::parse(result.earlier->response);
  }
  throw ApiError(ErrorCode::InsufficientFunds, "Insufficient funds");
}

// The drop table of a case item; ItemNotFound when the item is not a container.
const DropTable& FindDropTable(const ServerContent& content, const std::string& itemId) {
  // The returned reference points into the content, so the caller has to keep its snapshot alive
  // while using the table.
  auto table = content.dropTables.find(itemId);
  if (table == content.dropTables.end()) {
    throw ApiError(ErrorCode::ItemNotFound, "item \"" + itemId + "\" is not a container");
  }
  return table->second;
}

}  // namespace

json Purchase(ServiceContext& ctx, const Session& session, const json& body) {
  const std::string storeId = RequireString(body, "storeId");
  const std::string itemId = RequireString(body, "itemId");
  const std::int64_t price = RequireInteger(body, "price");
  const std::string currency = RequireString(body, "currency");
  const std::optional<std::string> requestId = CheckedRequestId(OptionalString(body, "requestId", 64));
  // The hash covers what is being bought but not the requestId. JSON objects keep their keys
  // sorted, so the order of fields in the body does not affect it.
  const std::string requestHash =
      Sha256Hex(json{{"storeId", storeId}, {"itemId", itemId}, {"price", price}, {"currency", currency}}.dump());

  auto content = ctx.content.Get();
  const std::int64_t now = ctx.clock.NowSeconds();
  // A refusal is held here rather than thrown, because a repeated request must get its first
  // answer even if the store has since dropped the item or changed its price.
  const std::optional<ApiError> offerProblem = OfferProblem(*content, storeId, itemId, price, currency);
  const CatalogItem* item = content->FindItem(itemId);
  const bool bundle = item && item->itemClass == ItemClass::Bundle;
  // The common case; refusals by the store, bundles and prices that move no
  // balance take the general path below, which checks in the same order:
  // session, earlier answer to the requestId, store, balance.
  if (!offerProblem && !bundle && price > 0 && price <= kMaxBalance) {
    return PurchasePlainItem(ctx, session, storeId, itemId, price, currency, requestId, requestHash, now);
  }
  const RequestOnce once(session.playerId, requestId, requestHash, "purchase");
  return WriteTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, now);
    return once.Run(tx, now, [&] {
      if (offerProblem) throw *offerProblem;
      const std::string request = "purchase:" + (requestId ? *requestId : RandomHexId());
      const std::string reason = "purchase " + storeId + "/" + itemId;
      // Payment comes before any grant, so the currency inside a bundle cannot help pay for it: a
      // bundle that costs 100 and contains 50 still needs the full 100. A price of 0 passes
      // through as a plain read.
      ChangeBalance(tx, session.playerId, currency, -price, reason, request, now);
      json granted = json::array();
      // The bundle is granted as an item itself, next to its contents, so a bundle of two items
      // answers with three instances. Its currencies are credited but not listed in the answer.
      granted.push_back(GrantItem(tx, session.playerId, itemId, "", request, now));
      if (bundle) {
        for (const auto& inner : item->bundleItems) {
          granted.push_back(GrantItem(tx, session.playerId, inner, "", request, now));
        }
        ChangeBalances(tx, session.playerId, item->bundleCurrencies, "bundle " + itemId, request, now);
      }
      return json{{"items", granted}};
    });
  });
}

json UnlockContainer(ServiceContext& ctx, const Session& session, const std::string& instanceId, const json& body) {
  // The instance is the only input hashed, so a requestId reused for another container does not
  // match the first request.
  const RequestOnce once(session.playerId, CheckedRequestId(OptionalString(body, "requestId", 64)),
                         Sha256Hex(json{{"unlock", instanceId}}.dump()));
  auto content = ctx.content.Get();
  const std::int64_t now = ctx.clock.NowSeconds();
  return WriteTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, now);
    return once.Run(tx, now, [&] {
      // Deleting with RETURNING claims the container and reads its item id in one step, so of two
      // unlocks of one instance only one gets a row. An instance owned by another player looks the
      // same as a missing one. The later throws, for an item that is no container or a price the
      // player cannot pay, rely on the transaction being undone to give the item back.
      auto consumed = tx.Query("DELETE FROM inventory WHERE instance_id = $1 AND player_id = $2 RETURNING item_id",
                               {instanceId, session.playerId});
      if (consumed.empty()) {
        throw ApiError(ErrorCode::ItemNotFound, "no item instance \"" + instanceId + "\" in your inventory");
      }
      const std::string itemId = consumed.front().Text(0);
      const DropTable& table = FindDropTable(*content, itemId);
      const std::string request = "unlock:" + instanceId;
      if (table.unlockPrice) {
        // The price is taken before the draw, so a currency reward cannot cover it. A table
        // without a price opens for free.
        const auto& [currency, amount] = *table.unlockPrice;
        ChangeBalance(tx, session.playerId, currency, -amount, "unlock " + itemId, request, now);
      }
      json granted = json::array();
      json instance = GrantReward(tx, session.playerId, PickWeighted(table.drops), "unlock " + itemId, request, now);
      if (!instance.is_null()) granted.push_back(std::move(instance));
      return json{{"grantedItems", granted}};
    });
  });
}

json ContainerOdds(ServiceContext& ctx, const std::string& itemId) {
  auto content = ctx.content.Get();
  const DropTable& table = FindDropTable(*content, itemId);
  // Chances are matched to drops by index, so an item listed twice in the table gives two rows,
  // and a drop of currency alone has an empty itemId.
  const std::vector<double> chances = WeightedChances(table.drops);
  json odds = json::array();
  for (std::size_t i = 0; i < table.drops.size(); ++i) {
    const Reward& drop = table.drops[i];
    json row{{"itemId", drop.itemId}, {"chance", chances[i]}};
    // A drop of coins rather than (or besides) an item says how many.
    if (!drop.currency.empty()) {
      row["currency"] = drop.currency;
      row["amount"] = drop.amount;
    }
    odds.push_back(std::move(row));
  }
  return json{{"odds", odds}};
}

}  // namespace tavro::backendsvc
