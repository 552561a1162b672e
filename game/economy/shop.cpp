/*
 * Builds the shop's widget tree from a ShopLayout and runs its tabs, prices and purchases. Create
 * fills parallel arrays: a tab index fits shopButtons and shopPanels, and an item index fits
 * shopItems and shopItemsPurchased, so one number travels from a click through the purchase to the
 * confirmation. Open shows the screen and loads the current tab, the advert count and the store
 * prices. PurchaseForVC sends the loaded price, and its two callbacks show the outcome. The
 * purchasing_ flag lets one purchase run at a time.
 */
#include "game/economy/shop.h"

#include <cstdint>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "game/account/backend.h"
#include "game/economy/launcher_panels.h"
#include "game/economy/menu_sound.h"
#include "game/economy/shop_layout.h"
#include "game/lobby/ads_manager.h"
#include "game/lobby/launcher_palette.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/ui/widget_tweens.h"
#include "platform/engine/world.h"

namespace tavro::game {
namespace {

constexpr const char* kMainShop = "Main Shop";
constexpr float kShopSnapLeftInset = 20.0f;
constexpr float kShopSnapSeconds = 0.5f;

// A text on its own object under `parent`.
engine::Text& ShopText(engine::Device& device, engine::GameObject& parent, std::string_view name) {
  return device.CreateObject(std::string(name), &parent).AddComponent<engine::Text>();
}

// A button that hides `panel`, registered under `field`.
void ShopCloseButton(engine::WidgetRegistry& widgets, std::string_view field, engine::GameObject& panel,
                     std::vector<engine::Subscription>& buttons) {
  auto& close = widgets.Add<engine::Button>(field, &panel);
  // The click handler holds a handle instead of a reference, so it does not keep a bare pointer to
  // a panel that may be gone. The subscription goes to the caller's vector and lives as long as
  // that does.
  buttons.push_back(
      close.onClick.Subscribe([handle = engine::Handle<engine::GameObject>(panel)] { SetActive(handle, false); }));
}

}  // namespace

Shop& Shop::Create(engine::Device& device, engine::GameObject* parent, const ShopLayout& layout) {
  engine::Device::Scope scope(device);
  engine::GameObject& root = device.CreateObject("Shop", parent);
  auto& shop = root.AddComponent<Shop>();
  auto& widgets = engine::WidgetRegistry::On(root);
  // The visible part is a child of its own. Open and Close switch only this child, so hiding the
  // screen does not disable the Shop component on the root, and its advert listeners and countdown
  // go on.
  engine::GameObject& screen = widgets.AddObject("shopPanel");
  shop.screen_ = screen;
  shop.adMaxViews = layout.adMaxViews;

  engine::GameObject& tabs = device.CreateObject("shopTabs", &screen);
  std::vector<engine::WidgetRef> tabButtons;
  engine::GameObject& view = widgets.AddObject("shopScrollRect", &screen);
  shop.shopScrollRect = view.AddComponent<engine::RectTransform>();
  engine::GameObject& content = widgets.AddObject("shopContentPanel", &view);
  content.AddComponent<engine::RectTransform>();
  shop.shopContentPanel = content;
  for (std::size_t i = 0; i < layout.tabs.size(); ++i) {
    engine::GameObject& tab = device.CreateObject(std::string(layout.tabs[i]), &tabs);
    auto& image = tab.AddComponent<engine::Image>();
    image.SetColor(LauncherPalette::deselectedMenuColor);
    auto& button = tab.AddComponent<engine::Button>();
    shop.shopButtons.emplace_back(image);
    tabButtons.emplace_back(button);
    // The handler copies the index because i changes with the loop.
    const int id = static_cast<int>(i);
    shop.buttons_.push_back(button.onClick.Subscribe([&shop, id] {
      PlayMenuButton(shop.device());
      shop.SelectShopButton(id);
    }));
    // Button and panel are added in the same pass, which keeps both arrays equal in length;
    // SelectShopButton checks an index against the panels and then uses it for both. Panels start
    // hidden until a tab is selected.
    engine::GameObject& panel = device.CreateObject(std::string(layout.tabs[i]) + "Panel", &content);
    panel.SetActive(false);
    shop.shopPanels.emplace_back(panel);
  }
  widgets.RegisterArray("shopButtons", tabButtons);
  widgets.RegisterArray("shopPanels", shop.shopPanels);

  engine::GameObject& purchased = widgets.AddObject("purcasedItemPanel", &screen);
  shop.purcasedItemPanel = purchased;
  std::vector<engine::WidgetRef> buyButtons;
  std::vector<engine::WidgetRef> priceTexts;
  for (std::size_t i = 0; i < layout.items.size(); ++i) {
    const ShopLayout::Entry& entry = layout.items[i];
    // The currency is part of the name because one item can be sold twice: "case_weapons GC" and
    // "case_weapons SC" are separate objects.
    const std::string name = fmt::format("{} {}", entry.id, ShopItem::CurrencyName(entry.currency));
    // The tab panels must exist by now. An entry whose tab is outside the layout's tabs makes at()
    // throw std::out_of_range.
    engine::GameObject& itemObject = device.CreateObject(name, shop.shopPanels.at(entry.tab).Get());
    auto& buy = itemObject.AddComponent<engine::Button>();
    auto& price = ShopText(device, itemObject, "price");
    // The values follow the field order of ShopItem. The price is 0 until LoadPrices finds one in
    // the store.
    shop.shopItems.push_back(ShopItem{std::string(entry.id), 0, entry.currency, price, buy});
    buyButtons.emplace_back(buy);
    priceTexts.emplace_back(price);
    const int id = static_cast<int>(i);
    shop.buttons_.push_back(buy.onClick.Subscribe([&shop, id] {
      PlayLauncherSound(shop.device(), "List Button");
      shop.BuyItemForVC(id);
    }));
    // One confirmation per item, even for the same id in two currencies, so that its index equals
    // the item's index in ShowPurcasedItem.
    engine::GameObject& confirmation = device.CreateObject(name, &purchased);
    confirmation.SetActive(false);
    shop.shopItemsPurchased.emplace_back(confirmation);
  }
  widgets.RegisterArray("buyButtons", buyButtons);
  widgets.RegisterArray("priceText", priceTexts);
  widgets.RegisterArray("shopItemsPurchased", shop.shopItemsPurchased);
  // The order must follow the ShopItem::Currency values: gold at 0 for GC, silver at 1 for SC.
  // ShowPurcasedItem uses the currency as the index.
  for (const char* effect : {"goldEffect", "silverEffect"}) {
    engine::GameObject& particles = device.CreateObject(effect, &purchased);
    particles.SetActive(false);
    shop.shopParticles.emplace_back(particles);
  }
  widgets.RegisterArray("shopParticles", shop.shopParticles);
  ShopCloseButton(widgets, "purcasedItemClose", purchased, shop.buttons_);
  purchased.SetActive(false);

  shop.billingLoadPanel = widgets.AddObject("billingLoadPanel", &screen);
  shop.billingLoadPanel->SetActive(false);
  engine::GameObject& purchaseError = widgets.AddObject("purchaseErrorPanel", &screen);
  shop.purchaseErrorPanel = purchaseError;
  ShopCloseButton(widgets, "purchaseErrorClose", purchaseError, shop.buttons_);
  purchaseError.SetActive(false);

  // Rewarded adverts.
  for (int i = 0; i < layout.adButtons; ++i) {
    engine::GameObject& advert = device.CreateObject("adView", &screen);
    auto& button = advert.AddComponent<engine::Button>();
    shop.adViewsButton.emplace_back(button);
    shop.adText.emplace_back(ShopText(device, advert, "adText"));
    shop.adCounts.emplace_back(ShopText(device, advert, "adCount"));
    shop.buttons_.push_back(button.onClick.Subscribe([&shop] { shop.WatchAddButton(); }));
  }
  widgets.RegisterArray("adViewsButton", shop.adViewsButton);
  widgets.RegisterArray("adText", shop.adText);
  widgets.RegisterArray("adCounts", shop.adCounts);
  engine::GameObject& adReward = widgets.AddObject("adRewardPanel", &screen);
  shop.adRewardPanel = adReward;
  std::vector<engine::WidgetRef> awardPanels;
  // StartAdAward compares these keys with the backend's reward text, so they must match it letter
  // for letter.
  for (std::string_view key : layout.adAwardKeys) {
    engine::GameObject& award = device.CreateObject(std::string(key), &adReward);
    award.SetActive(false);
    shop.adAwards.push_back(AdAward{award, std::string(key)});
    awardPanels.emplace_back(award);
  }
  widgets.RegisterArray("adAwards", awardPanels);
  ShopCloseButton(widgets, "adRewardClose", adReward, shop.buttons_);
  adReward.SetActive(false);

  // Promo codes.
  shop.inputPromoCode = widgets.Add<engine::InputField>("inputPromoCode", &screen);
  auto& redeem = widgets.Add<engine::Button>("redeemPromoCode", &screen);
  shop.buttons_.push_back(redeem.onClick.Subscribe([&shop] { shop.RedeemPromoCode(); }));
  shop.loadingPromoCode = widgets.AddObject("loadingPromoCode", &screen);
  shop.loadingPromoCode->SetActive(false);
  shop.errorPromoCode = widgets.Add<engine::Text>("errorPromoCode", &screen);
  shop.errorPromoCode->gameObject().SetActive(false);
  engine::GameObject& award = widgets.AddObject("promocodeAwardPanel", &screen);
  shop.promocodeAwardPanel = award;
  shop.promocodeAward = widgets.Add<engine::Text>("promocodeAward", &award);
  ShopCloseButton(widgets, "promocodeAwardClose", award, shop.buttons_);
  award.SetActive(false);

  screen.SetActive(false);
  // Registered last, when the widgets that Open and LoadShop work on are in place.
  LauncherPanels::RegisterScreen(device, LauncherPanel::Shop, shop, &Shop::Open, &Shop::Close);
  return shop;
}

Shop* Shop::Instance(engine::Device& device) { return device.world().FindObjectOfType<Shop>(true); }

void Shop::Open() {
  SetActive(screen_, true);
  // currentShopPanel survives Close, so the shop reopens on the tab that was last selected, with
  // fresh prices.
  LoadShop(currentShopPanel);
}

void Shop::Close() { SetActive(screen_, false); }

void Shop::OpenOn(LauncherPanels& panels, int tab) {
  // With the shop already showing, the tab is loaded directly. Otherwise only the selection is
  // changed first, and the loading is left to Open, so prices are not read twice. A tab out of
  // range is ignored and the previous one stays selected.
  if (panels.CurrentPanel() == LauncherPanel::Shop) {
    LoadShop(tab);
    return;
  }
  // Opening loads the current tab.
  SelectShopButton(tab);
  panels.OpenPanel(LauncherPanel::Shop);
}

// The handle is tested first, so a screen that no longer exists counts as closed.
bool Shop::IsOpen() const { return screen_ && screen_->activeSelf(); }

// Restores the saved advert count at start, so a pause begun in an earlier session counts down
// even before the shop is opened.
void Shop::Start() { LoadAdsCount(); }

void Shop::OnEnable() {
  // The events below are fetched through static calls that take no device, so this shop's device
  // is made the current one while subscribing.
  engine::Device::Scope scope(device());
  // A finished video is reported and counted; the backend's answer then comes back either as a
  // watched advert, which shows the award, or as a refusal, which starts a pause.
  listening_.push_back(AdsManager::OnAdsInitialized().Subscribe([this] { LoadAdsCount(); }));
  listening_.push_back(AdsManager::OnFinishRewardedVideo().Subscribe([this] { FinishRewardedVideo(); }));
  listening_.push_back(Backend::OnWatchedAdd().Subscribe([this] { StartAdAward(); }));
  listening_.push_back(
      Backend::OnAdRewardRefused().Subscribe([this](std::int64_t seconds) { AdRewardRefused(seconds); }));
}

// Must undo OnEnable completely: subscriptions left here would make each event run twice after the
// component is enabled again.
void Shop::OnDisable() { listening_.clear(); }

// --- Purchases -----------------------------------------------------------------

void Shop::LoadShop(int id) {
  // An id out of range leaves the tab unchanged, but the advert count and prices are still
  // refreshed.
  SelectShopButton(id);
  LoadAdsCount();
  LoadPrices();
}

void Shop::SelectShopButton(int id) {
  if (id < 0 || static_cast<std::size_t>(id) >= shopPanels.size()) return;
  // The old tab is switched off before the new one is switched on. Selecting the current tab again
  // therefore ends with it shown; in the opposite order it would end hidden. The old index is
  // checked too, since currentShopPanel is a public field.
  if (currentShopPanel >= 0 && static_cast<std::size_t>(currentShopPanel) < shopPanels.size()) {
    if (shopButtons[currentShopPanel]) shopButtons[currentShopPanel]->SetColor(LauncherPalette::deselectedMenuColor);
    SetActive(shopPanels[currentShopPanel], false);
  }
  currentShopPanel = id;
  if (shopButtons[id]) shopButtons[id]->SetColor(LauncherPalette::selectedMenuColor);
  SetActive(shopPanels[id], true);
}

void Shop::LoadPrices() {
  for (ShopItem& item : shopItems) {
    // Both currencies of an item share one store record, and each entry picks its own price by
    // "GC" or "SC". An entry without a record or without a price in its currency keeps the price
    // and text it had.
    const auto store = Backend::GetStoreItem(item.id);
    if (!store) continue;
    const auto price = store->virtualCurrencyPrices.find(ShopItem::CurrencyName(item.currency));
    if (price == store->virtualCurrencyPrices.end()) continue;
    item.price = static_cast<int>(price->second);
    if (item.priceText) item.priceText->SetText(std::to_string(item.price));
  }
}

void Shop::BuyItemForVC(int id) {
  if (id >= 0 && static_cast<std::size_t>(id) < shopItems.size()) PurchaseForVC(id);
}

void Shop::BuyItemGC(const std::string& itemId) { BuyItemFor(itemId, ShopItem::Currency::GC); }

void Shop::BuyItemSC(const std::string& itemId) { BuyItemFor(itemId, ShopItem::Currency::SC); }

void Shop::BuyItemFor(const std::string& itemId, ShopItem::Currency currency) {
  for (std::size_t i = 0; i < shopItems.size(); ++i) {
    // Both id and currency must match. In the default layout, "case_weapons" for SC passes over
    // index 0, which is sold for GC, and buys index 1. Without a match nothing is sent.
    if (shopItems[i].id == itemId && shopItems[i].currency == currency) {
      PurchaseForVC(static_cast<int>(i));
      return;
    }
  }
}

void Shop::PurchaseForVC(int id) {
  if (purchasing_ || id < 0 || static_cast<std::size_t>(id) >= shopItems.size()) return;
  const ShopItem& item = shopItems[id];
  // Set before the request goes out, so that an answer arriving during the call still clears it
  // last.
  purchasing_ = true;
  SetActive(billingLoadPanel, true);
  // The answer may come after the shop is destroyed. The callbacks look the shop up through this
  // handle and drop the answer if it is gone.
  engine::Handle<Shop> self(*this);
  // The price sent is the one last loaded, the same that the button shows. A negative one becomes
  // 0, because the unsigned cast would turn -1 into 4294967295.
  Backend::Client().Purchase(
      kMainShop, item.id, static_cast<std::uint32_t>(item.price < 0 ? 0 : item.price),
      ShopItem::CurrencyName(item.currency), std::nullopt,
      [self, id](const std::vector<backend::ItemInstance>&) {
        Shop* shop = self.Get();
        if (shop == nullptr) return;
        shop->purchasing_ = false;
        // ShowPurcasedItem reads this index, so it has to be stored before that call.
        shop->lastBoughtItemId = id;
        SetActive(shop->billingLoadPanel, false);
        shop->ShowPurcasedItem();
      },
      [self](const backend::BackendError& error) {
        spdlog::debug("shop: purchase refused: {} {}", error.code, error.message);
        Shop* shop = self.Get();
        if (shop == nullptr) return;
        // A refusal must clear the flag as well, or no further purchase could start.
        shop->purchasing_ = false;
        shop->ShowPurcaseError(error.message);
        SetActive(shop->billingLoadPanel, false);
      });
}

void Shop::ShowPurcasedItem() {
  // The inventory is reloaded before the index check, so it is refreshed even when there is no
  // confirmation to show.
  Backend::LoadInventory();
  if (lastBoughtItemId < 0 || static_cast<std::size_t>(lastBoughtItemId) >= shopItems.size()) return;
  SetActive(purcasedItemPanel, true);
  for (std::size_t i = 0; i < shopItemsPurchased.size(); ++i) {
    // Each confirmation is set, not just the new one, which hides that of an earlier purchase.
    // After buying index 1 of the default layout, only confirmation 1 is shown, and its SC
    // currency picks effect 1, the silver one.
    SetActive(shopItemsPurchased[i], static_cast<int>(i) == lastBoughtItemId);
  }
  const auto effect = static_cast<std::size_t>(shopItems[lastBoughtItemId].currency);
  for (std::size_t i = 0; i < shopParticles.size(); ++i) SetActive(shopParticles[i], i == effect);
}

void Shop::SnapTo(engine::RectTransform& target) {
  if (!shopScrollRect || !shopContentPanel) return;
  auto* content = shopContentPanel->GetComponent<engine::RectTransform>();
  if (content == nullptr) return;
  // The target's offset from the content's left edge: its own position and
  // those of its parents below the content.
  float offset = 0.0f;
  const engine::GameObject* object = &target.gameObject();
  // The walk stops below the content, whose own position is what gets moved. A target at x 300 in
  // a panel at x 100 gives 400; the content then moves to 20 - 400 = -380, which puts the target
  // at 20. Objects without a RectTransform add nothing.
  for (; object != nullptr && object != shopContentPanel.Get(); object = object->parent()) {
    if (const auto* rect = object->GetComponent<engine::RectTransform>()) offset += rect->anchoredPosition().x;
  }
  if (object == nullptr) return;  // not in the shop's content
  // Ends a snap still under way, so that two tweens do not pull the content to different places.
  device().tweens().Kill(content->gameObject());
  engine::TweenAnchoredPosition(*content, {kShopSnapLeftInset - offset, content->anchoredPosition().y},
                                kShopSnapSeconds);
}

void Shop::ShowPurcaseError(const std::string& error) {
  // The text is compared exactly with the backend's message. Other refusals leave this panel as it
  // is and show up only in the caller's debug log.
  if (error == "Insufficient funds") SetActive(purchaseErrorPanel, true);
}

}  // namespace tavro::game
