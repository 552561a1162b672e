#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "game/account/deal.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class Text;
class Toggle;
}  // namespace tavro::engine

namespace tavro::game {

class DealListElement;

// The launcher's deals screen: one-time rewards for actions outside the game
// (subscribe, like, watch a video, rate the game). The list is the backend's
// title data, the consumed ids its read-only player data, and the reward is
// the cloud function "ConsumeDeal"'s to grant.
class Deals : public engine::Component {
 public:
  static constexpr std::size_t kFixedButtons = 3;
  static constexpr std::size_t kStars = 5;

  // The backend's deals; none until "OnLoadConsumedDeals" has been answered.
  std::optional<std::vector<Deal>> deals;
  std::vector<Deal> filteredDeals;
  std::vector<engine::Handle<DealListElement>> dealsList;
  std::vector<int> consumedDeals;
  Deal::Type currentDealType = Deal::Type::all;
  // The picture shown for each deal type, by type number.
  std::array<std::string, 7> dealIcons{"DealVk",      "DealFacebook", "DealYoutube", "DealInsta",
                                       "DealDiscord", "DealTelegram", "DealAll"};

  engine::Handle<engine::GameObject> dealsConsumePanel;
  engine::Handle<engine::Button> dealsConsumeButton;
  engine::Handle<engine::Text> dealsConsumeHeader;
  engine::Handle<engine::GameObject> dealsLoading;
  engine::Handle<engine::GameObject> dealsSilverAwardPanel;
  engine::Handle<engine::GameObject> dealsGoldAwardPanel;
  engine::Handle<engine::Text> dealsSilverAward;
  engine::Handle<engine::Text> dealsGoldAward;
  engine::Handle<engine::GameObject> dealsEmpty;
  engine::Handle<engine::GameObject> dealsRoot;
  engine::Handle<engine::GameObject> dealsCountPopup;
  engine::Handle<engine::Text> dealsCountText;
  engine::Handle<engine::Toggle> dealsToggle;
  std::array<engine::Handle<engine::Button>, kFixedButtons> dealsButtons;
  std::array<engine::Handle<engine::Text>, kFixedButtons> dealsButtonsText;

  // Rating: the star buttons, the filled mark of each star, and the panel.
  std::array<engine::Handle<engine::Button>, kStars> ratingStarButtons;
  std::array<engine::Handle<engine::GameObject>, kStars> ratingStars;
  int currentRating = 0;
  engine::Handle<engine::GameObject> ratePanel;
  engine::Handle<engine::GameObject> rateInGame;
  engine::Handle<engine::GameObject> rateInGooglePlay;
  engine::Handle<engine::GameObject> rateLoading;
  engine::Handle<engine::Button> rateOpenButton;
  engine::Handle<engine::Button> rateButton;
  engine::Handle<engine::Text> rateText;
  int rateId = 3;

  // Builds the controller and its (hidden) screen under parent and registers
  // it as the launcher's deals panel.
  static Deals& Create(engine::Device& device, engine::GameObject* parent);
  static Deals* Instance(engine::Device& device);

  void Open();
  void Close();
  [[nodiscard]] bool IsOpen() const;

  void UpdateDealsList();
  void SetupDealsType(Deal::Type id);
  void LoadDeals();
  void SetupDealsList();
  void StartDeal(int id);
  void ConsumeDeal(int id);
  [[nodiscard]] int getAvailableDeals() const;
  void LoadDealsPopup();
  void SetDealsAtStart();
  void CloseDealsPopup();
  void CloseConsumeDeal();
  void OpenSocials(int id);

  void CheckRate();
  void OpenRate();
  void SetStarCount(int count);
  void RateApp();
  void OpenGooglePlayRate();
  void CloseRate();
  void ActiveRaiting(bool active);

  // The list text of a description number: "Subscribe", "Press like button", ...; empty for others.
  static std::string getDescription(int description);
  [[nodiscard]] bool IsConsumed(int id) const;

 private:
  void OnEnable() override;
  void OnDisable() override;

  void ReadConsumedDeals();
  void ShowConsumeResult(int id, const nlohmann::json& result);
  void MarkConsumed(int id);
  void OpenPage(const std::string& url) const;

  engine::Handle<engine::GameObject> screen_;
  bool popupChecked_ = false;
  std::vector<engine::Subscription> subscriptions_;
  std::vector<engine::Subscription> buttons_;
};

}  // namespace tavro::game
