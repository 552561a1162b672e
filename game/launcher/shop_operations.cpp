/*
 * Binds script operation names to the shop screen and the promotion carousel. Handlers that take a
 * tab, banner or code unpack their JSON arguments first, then find the screen on the device, and
 * check an index against the screen's own list before passing it on. The remaining shop actions
 * need no such step and are bound straight to Shop methods.
 */
#include "game/launcher/shop_operations.h"

#include <stdexcept>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "game/economy/launcher_panels.h"
#include "game/economy/promotions.h"
#include "game/economy/shop.h"
#include "game/launcher/economy_operations.h"
#include "game/launcher/game_operations.h"
#include "game/launcher/operation_args.h"
#include "platform/engine/device.h"
#include "platform/engine/ui/input_field.h"

namespace tavro::game {
namespace {

using nlohmann::json;

}  // namespace

void RegisterShopOperations(OperationRegistry& registry) {
  registry.Add("Shop.LoadShop", "(int tab)", [](engine::Device& device, const json& args) {
    constexpr std::string_view kName = "Shop.LoadShop";
    const int tab = OperationArgs(kName, args, 1).Int(0);
    Shop& shop = LauncherScreenOf<Shop>(device, kName);
    // The negative test must come before the cast, which would turn -1 into a huge unsigned
    // number. With three panels, tabs 0 to 2 pass and tab 3 throws.
    if (tab < 0 || static_cast<std::size_t>(tab) >= shop.shopPanels.size()) {
      throw std::invalid_argument(fmt::format("{}: no tab {} (0 to {})", kName, tab, shop.shopPanels.size() - 1));
    }
    shop.OpenOn(LauncherPanelsOf(device, kName), tab);
  });
  AddScreenAction(registry, "Shop.BuyItemGC", "(string itemId)", &Shop::BuyItemGC);
  AddScreenAction(registry, "Shop.BuyItemSC", "(string itemId)", &Shop::BuyItemSC);
  AddScreenAction(registry, "Shop.WatchAddButton", "()", &Shop::WatchAddButton);
  registry.Add("Shop.RedeemPromoCode", "(string code)", [](engine::Device& device, const json& args) {
    constexpr std::string_view kName = "Shop.RedeemPromoCode";
    const std::string code = OperationArgs(kName, args, 1).String(0);
    Shop& shop = LauncherScreenOf<Shop>(device, kName);
    // RedeemPromoCode takes no argument, so the code is put into the input field first, as if the
    // player had typed it.
    if (shop.inputPromoCode) shop.inputPromoCode->SetText(code);
    shop.RedeemPromoCode();
  });
  registry.Add("Promotions.SelectPromotion", "(int id)", [](engine::Device& device, const json& args) {
    constexpr std::string_view kName = "Promotions.SelectPromotion";
    const int id = OperationArgs(kName, args, 1).Int(0);
    Promotions& carousel = LauncherScreenOf<Promotions>(device, kName);
    if (id < 0 || static_cast<std::size_t>(id) >= carousel.promotions.size()) {
      throw std::invalid_argument(fmt::format("{}: no banner {} (0 to {})", kName, id, carousel.promotions.size() - 1));
    }
    carousel.SelectPromotion(id);
  });
}

}  // namespace tavro::game
