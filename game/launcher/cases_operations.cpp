/*
 * Lets scripts drive the inventory, case and contract screens. Calls that map straight onto a
 * screen method are bound through AddScreenAction, while the two that must search or repeat have
 * functions of their own. Those check the arguments first, then fetch the screen, which throws if
 * the device has none, and only then act on it.
 */
#include "game/launcher/cases_operations.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "game/economy/cases.h"
#include "game/economy/contract.h"
#include "game/economy/inventory.h"
#include "game/economy/inventory_list_element.h"
#include "game/items/item.h"
#include "game/launcher/economy_operations.h"
#include "game/launcher/game_operations.h"
#include "game/launcher/operation_args.h"
#include "platform/engine/device.h"

namespace tavro::game {
namespace {

using nlohmann::json;

void SelectItemById(engine::Device& device, const json& args) {
  constexpr std::string_view kName = "Inventory.SelectItemById";
  const std::string serverId = OperationArgs(kName, args, 1).String(0);
  Inventory& inventory = LauncherScreenOf<Inventory>(device, kName);
  // The screen selects by its own element id, so the server id is translated through the listed
  // elements first. Empty elements and those without an item are passed over.
  for (const auto& element : inventory.itemsElements) {
    if (element && element->elementItem != nullptr && element->elementItem->ServerId() == serverId) {
      inventory.SelectInventoryItem(element->currentId);
      return;
    }
  }
  // Reached only when nothing was selected, so a script never takes an unknown id for a success.
  throw std::runtime_error(fmt::format("{}: the inventory lists no \"{}\"", kName, serverId));
}

// Places eligible items in list order until every slot is filled.
void FillContract(engine::Device& device, const json& args) {
  constexpr std::string_view kName = "Contract.FillContract";
  OperationArgs(kName, args, 0);
  Contract& contract = LauncherScreenOf<Contract>(device, kName);
  // Both lists are read again on each pass, so the loop relies on AddUsedInContract to change
  // them; a call that left both as they were would repeat forever. With 10 slots, 7 filled and 2
  // eligible items, two moves leave 9 filled and the loop ends for want of items.
  while (contract.usedInContract.size() < contract.itemsUsedInContract.size() &&
         !contract.canBeUsedInContract.empty()) {
    contract.AddUsedInContract(contract.canBeUsedInContract.front());
  }
}

}  // namespace

void RegisterCasesOperations(OperationRegistry& registry) {
  AddScreenAction(registry, "Inventory.SelectInventoryItem", "(int element)", &Inventory::SelectInventoryItem);
  registry.Add("Inventory.SelectItemById", "(string serverId)", SelectItemById);
  AddScreenAction(registry, "Inventory.InvetoryActionButton", "()", &Inventory::InvetoryActionButton);
  AddScreenAction(registry, "Cases.OpenNextCase", "()", &Cases::OpenNextCase);
  AddScreenAction(registry, "Contract.AddUsedInContract", "(int myItemsIndex)", &Contract::AddUsedInContract);
  registry.Add("Contract.FillContract", "()", FillContract);
  AddScreenAction(registry, "Contract.CraftItems", "()", &Contract::CraftItems);
}

}  // namespace tavro::game
