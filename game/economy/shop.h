#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "game/economy/shop_item.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
class Image;
class InputField;
class RectTransform;
}  // namespace tavro::engine

namespace tavro::game {

class LauncherPanels;
struct ShopLayout;

// The launcher's shop: tabs of "Main Shop" items bought with gold or silver,
// the rewarded-advert buttons (a few views an hour) and the promo-code field.
// Prices come from the store; balances and rewards are the backend's, and
// the screen shows an outcome only from the backend's answer.
class Shop : public engine::Component {
 public:
  // A panel shown for one advert reward text the backend answers.
  struct AdAward {
    engine::Handle<engine::GameObject> panel;
    std::string key;
  };

  std::vector<ShopItem> shopItems;
  std::vector<engine::Handle<engine::GameObject>> shopPanels;
  std::vector<engine::Handle<engine::Image>> shopButtons;
  int currentShopPanel = 0;
  // The view the tab panels scroll in; shopContentPanel is its child and
  // its anchored x is the content's offset from the view's left edge.
  engine::Handle<engine::RectTransform> shopScrollRect;
  engine::Handle<engine::GameObject> shopContentPanel;
  engine::Handle<engine::GameObject> billingLoadPanel;
  engine::Handle<engine::GameObject> purcasedItemPanel;
  std::vector<engine::Handle<engine::GameObject>> shopItemsPurchased;
  std::vector<engine::Handle<engine::GameObject>> shopParticles;  // by ShopItem::Currency value
  engine::Handle<engine::GameObject> purchaseErrorPanel;
  int lastBoughtItemId = -1;

  std::vector<AdAward> adAwards;
  engine::Handle<engine::GameObject> adRewardPanel;
  int adMaxViews = 5;
  std::vector<engine::Handle<engine::Text>> adCounts;
  std::vector<engine::Handle<engine::Button>> adViewsButton;
  std::vector<engine::Handle<engine::Text>> adText;
  int viewsCount = 0;
  std::optional<std::int64_t> adTimeout;  // UTC unix seconds

  engine::Handle<engine::InputField> inputPromoCode;
  engine::Handle<engine::GameObject> loadingPromoCode;
  engine::Handle<engine::Text> errorPromoCode;
  engine::Handle<engine::Text> promocodeAward;
  engine::Handle<engine::GameObject> promocodeAwardPanel;
  std::string referralCode;  // the last promo code sent

  // Builds the screen (hidden) under parent and registers it as the launcher's shop panel.
  static Shop& Create(engine::Device& device, engine::GameObject* parent, const ShopLayout& layout);
  static Shop* Instance(engine::Device& device);

  void Open();
  void Close();
  // Shows the shop panel of `panels` on `tab`, loading that tab once.
  void OpenOn(LauncherPanels& panels, int tab);
  [[nodiscard]] bool IsOpen() const;

  // --- Purchases -----------------------------------------------------------
  void LoadShop(int id);
  void SelectShopButton(int id);
  void LoadPrices();
  void BuyItemForVC(int id);
  // The first shop item with that id sold for gold, respectively silver.
  void BuyItemGC(const std::string& itemId);
  void BuyItemSC(const std::string& itemId);
  // Sends the purchase; nothing while another one is waiting for its answer.
  void PurchaseForVC(int id);
  void ShowPurcasedItem();
  void ShowPurcaseError(const std::string& error);
  [[nodiscard]] bool IsPurchasing() const { return purchasing_; }
  // Scrolls the content so that `target` (inside it) lands 20 units from the
  // view's left edge, over half a second; the vertical position stays.
  void SnapTo(engine::RectTransform& target);

  // --- Rewarded adverts ----------------------------------------------------
  void WatchAddButton();
  void FinishRewardedVideo();
  void StartAdAward();
  void LoadAdsCount();
  void AddAdView();
  void ResetAd();
  void UpdateAdViewCounter();
  void SetActiveAds(bool active);
  // The backend refused the advert's report: the buttons pause as after the
  // last view of the hour, until the backend would take a report again.
  void AdRewardRefused(std::int64_t seconds);
  // The remaining advert pause as shown: mm:ss below an hour, else hh:mm:ss.
  static std::string AdTimerText(std::int64_t remainingSeconds);

  // --- Promo codes ---------------------------------------------------------
  // Sends the typed code; nothing for an empty one or while one is waiting for its answer.
  void RedeemPromoCode();
  [[nodiscard]] bool IsRedeeming() const { return redeeming_; }

 private:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

  // PurchaseForVC of the first shop item with that id sold for `currency`.
  void BuyItemFor(const std::string& itemId, ShopItem::Currency currency);
  void StartAdTimer();
  void UpdateAdTimer();
  void ShowAdTexts(const std::string& text);
  void ShowPromoCodeAnswer(const nlohmann::json& result);
  void ShowPromoCodeFailure(const std::string& message);

  engine::Handle<engine::GameObject> screen_;
  std::vector<engine::Subscription> buttons_;
  std::vector<engine::Subscription> listening_;
  bool purchasing_ = false;
  bool redeeming_ = false;
};

}  // namespace tavro::game
