#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "services/backend/server_content.h"
#include "services/backend/service_context.h"
#include "services/backend/storage/sql.h"

namespace tavro::backendsvc {

// Balances stay within [0, kMaxBalance]; a change beyond either end is refused.
inline constexpr std::int64_t kMaxBalance = 1'000'000'000'000'000;

// The building blocks every balance-moving operation uses inside its own
// transaction: the balance change and its ledger row are written together.
// Returns the new balance; throws InsufficientFunds when it would go below zero.
std::int64_t ChangeBalance(SqlTransaction& tx, const std::string& playerId, const std::string& currency,
                           std::int64_t delta, const std::string& reason, const std::string& request, std::int64_t now);
void ChangeBalances(SqlTransaction& tx, const std::string& playerId, const CurrencyAmounts& amounts,
                    const std::string& reason, const std::string& request, std::int64_t now);
// Adds one instance of an item; returns the instance as the client sees it.
nlohmann::json GrantItem(SqlTransaction& tx, const std::string& playerId, const std::string& itemId,
                         const std::string& annotation, const std::string& request, std::int64_t now);
// Grants a weighted reward (item and/or currency); the instance or null.
nlohmann::json GrantReward(SqlTransaction& tx, const std::string& playerId, const Reward& reward,
                           const std::string& reason, const std::string& request, std::int64_t now);

nlohmann::json InventoryItems(SqlTransaction& tx, const std::string& playerId);
nlohmann::json VirtualCurrency(SqlTransaction& tx, const ServerContent& content, const std::string& playerId);

// Request handlers' core operations.
nlohmann::json GetInventory(ServiceContext& ctx, const Session& session);
nlohmann::json GetStore(ServiceContext& ctx, const std::string& storeId);
nlohmann::json Purchase(ServiceContext& ctx, const Session& session, const nlohmann::json& body);
// `body` is the request's object (empty without one); its optional
// "requestId" makes a retry return the first answer.
nlohmann::json UnlockContainer(ServiceContext& ctx, const Session& session, const std::string& instanceId,
                               const nlohmann::json& body);
// What unlocking a case item can grant and the chance of each, from the same
// drop table the unlock draws with: {"odds": [{"itemId", "chance"}, ...]}.
nlohmann::json ContainerOdds(ServiceContext& ctx, const std::string& itemId);

}  // namespace tavro::backendsvc
