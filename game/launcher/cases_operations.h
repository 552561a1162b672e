#pragma once

namespace tavro::game {

class OperationRegistry;

// The inventory, case and crafting screens' operations for scripts, e.g.
// "Inventory.SelectItemById", "Contract.FillContract".
void RegisterCasesOperations(OperationRegistry& registry);

}  // namespace tavro::game
