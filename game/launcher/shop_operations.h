#pragma once

namespace tavro::game {

class OperationRegistry;

// The shop's and the promotion carousel's operations for scripts, e.g. "Shop.BuyItemGC".
void RegisterShopOperations(OperationRegistry& registry);

}  // namespace tavro::game
