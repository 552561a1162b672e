/*
 * Builds the launcher's economy screens under one root and wires the promotion banners to the
 * shop. The carousel is created first because the special deal takes a pointer to it. The banner
 * handlers keep only a reference to the device and look up the panels and the shop when pressed,
 * so the device must outlive them.
 */
#include "game/economy/economy_scene.h"

#include <string>
#include <vector>

#include "game/economy/customization.h"
#include "game/economy/deals.h"
#include "game/economy/equipment.h"
#include "game/economy/inventory.h"
#include "game/economy/launcher_panels.h"
#include "game/economy/menu_camera.h"
#include "game/economy/menu_sound.h"
#include "game/economy/promotions.h"
#include "game/economy/referrals.h"
#include "game/economy/shop.h"
#include "game/economy/shop_layout.h"
#include "game/economy/special_deal.h"
#include "game/items/items_database.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"

namespace tavro::game {
namespace {

// The shop tabs the banners open.
constexpr int kCasesTab = 0;
constexpr int kBundlesTab = 1;

void OpenShopOn(engine::Device& device, int tab) {
  auto* panels = LauncherPanels::Instance(device);
  Shop* shop = Shop::Instance(device);
  // Without the panel switcher or the shop a press does nothing, not even the click sound.
  if (panels == nullptr || shop == nullptr) return;
  PlayMenuButton(device);
  shop->OpenOn(*panels, tab);
}

}  // namespace

void BuildEconomyObjects(engine::Device& device, engine::GameObject& root) {
  // The order must follow PromotionBanner, whose numbers index these names: "caseBanner" at 2 is
  // WeaponCase.
  const std::vector<std::string> banners{"specialDealBanner", "shopBanner", "caseBanner"};
  Promotions& promotions = Promotions::Create(device, &root, banners);
  SpecialDeal::Create(device, &root, kSpecialDealBundle, &promotions, static_cast<int>(PromotionBanner::SpecialDeal));
  Shop::Create(device, &root, DefaultShopLayout());
  promotions.OnActivation(static_cast<int>(PromotionBanner::SpecialDeal),
                          [&device] { OpenShopOn(device, kBundlesTab); });
  promotions.OnActivation(static_cast<int>(PromotionBanner::Shop), [&device] { OpenShopOn(device, kCasesTab); });
  promotions.OnActivation(static_cast<int>(PromotionBanner::WeaponCase), [&device] { OpenShopOn(device, kCasesTab); });
  Deals::Create(device, &root);
  Referrals::Create(device, &root);
  // The item screens draw the catalogue; a device without one shows none of them.
  if (device.Find<ItemsDatabase>() == nullptr) return;
  // Equipment::Create fetches the catalogue and keeps its address, so these screens stay below the
  // check.
  Inventory::Create(device, root);
  MenuCamera::Create(device, &root);
  Equipment::Create(device, &root);
  Customization::Create(device, &root);
}

}  // namespace tavro::game
