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
  for (const auto& element : inventory.itemsElements) {
    if (element && element->elementItem != nullptr && element->elementItem->ServerId() == serverId) {
      inventory.SelectInventoryItem(element->currentId);
      return;
    }
  }
  throw std::runtime_error(fmt::format("{}: the inventory lists no \"{}\"", kName, serverId));
}

// Places eligible items in list order until every slot is filled.
void FillContract(engine::Device& device, const json& args) {
  constexpr std::string_view kName = "Contract.FillContract";
  OperationArgs(kName, args, 0);
  Contract& contract = LauncherScreenOf<Contract>(device, kName);
  while (contract.usedInContract.size() < contract.itemsUsedInContract.size() &&
         !contract.canBeUsedInContract.empty()) {
    contract.AddUsedInContract(contract.canBeUsedInContract.front());
  }
}

}  // namespace

void RegisterCasesOperations(OperationRegistry& registry) {
  registry.Add("Inventory.SelectInventoryItem", "(int element)", [](engine::Device& device, const json& args) {
    constexpr std::string_view kName = "Inventory.SelectInventoryItem";
    const int element = OperationArgs(kName, args, 1).Int(0);
    LauncherScreenOf<Inventory>(device, kName).SelectInventoryItem(element);
  });
  registry.Add("Inventory.SelectItemById", "(string serverId)", SelectItemById);
  registry.Add("Inventory.InvetoryActionButton", "()", [](engine::Device& device, const json& args) {
    constexpr std::string_view kName = "Inventory.InvetoryActionButton";
    OperationArgs(kName, args, 0);
    LauncherScreenOf<Inventory>(device, kName).InvetoryActionButton();
  });
  registry.Add("Cases.OpenNextCase", "()", [](engine::Device& device, const json& args) {
    constexpr std::string_view kName = "Cases.OpenNextCase";
    OperationArgs(kName, args, 0);
    LauncherScreenOf<Cases>(device, kName).OpenNextCase();
  });
  registry.Add("Contract.AddUsedInContract", "(int myItemsIndex)", [](engine::Device& device, const json& args) {
    constexpr std::string_view kName = "Contract.AddUsedInContract";
    const int id = OperationArgs(kName, args, 1).Int(0);
    LauncherScreenOf<Contract>(device, kName).AddUsedInContract(id);
  });
  registry.Add("Contract.FillContract", "()", FillContract);
  registry.Add("Contract.CraftItems", "()", [](engine::Device& device, const json& args) {
    constexpr std::string_view kName = "Contract.CraftItems";
    OperationArgs(kName, args, 0);
    LauncherScreenOf<Contract>(device, kName).CraftItems();
  });
}

}  // namespace tavro::game
