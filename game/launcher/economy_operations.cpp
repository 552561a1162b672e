/*
 * Registers the economy operations for scripts and holds the lookup helpers they share. One call
 * to RegisterEconomyOperations adds the panel operation itself and then hands the same registry to
 * the shop, deals, cases and equipment groups.
 */
#include "game/launcher/economy_operations.h"

#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "game/economy/launcher_panels.h"
#include "game/launcher/cases_operations.h"
#include "game/launcher/deals_operations.h"
#include "game/launcher/equipment_operations.h"
#include "game/launcher/game_operations.h"
#include "game/launcher/operation_args.h"
#include "game/launcher/shop_operations.h"
#include "platform/engine/device.h"

namespace tavro::game {

// Kept out of the LauncherScreenOf template so that the header needs neither fmt nor the exception
// types.
void ThrowLauncherScreenMissing(std::string_view operation, std::string_view needs) {
  throw std::runtime_error(fmt::format("{} needs {}", operation, needs));
}

LauncherPanels& LauncherPanelsOf(engine::Device& device, std::string_view operation) {
  return LauncherScreenOf<LauncherPanels>(device, operation);
}

void RegisterEconomyOperations(OperationRegistry& registry) {
  registry.Add("LauncherPanels.OpenPanel", "(int panel)", [](engine::Device& device, const nlohmann::json& json) {
    constexpr std::string_view kName = "LauncherPanels.OpenPanel";
    const int panel = OperationArgs(kName, json, 1).Int(0);
    // Checked before the cast, since a cast alone would accept any number. The count itself is
    // already out of range: the last valid panel is kPanelCount - 1.
    if (panel < 0 || panel >= static_cast<int>(LauncherPanels::kPanelCount)) {
      throw std::invalid_argument(
          fmt::format("{}: no panel {} (0 to {})", kName, panel, LauncherPanels::kPanelCount - 1));
    }
    LauncherPanelsOf(device, kName).OpenPanel(static_cast<LauncherPanel>(panel));
  });
  RegisterShopOperations(registry);
  RegisterDealsOperations(registry);
  RegisterCasesOperations(registry);
  RegisterEquipmentOperations(registry);
}

}  // namespace tavro::game
