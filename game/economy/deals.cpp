/*
 * Lists the deals a player can still take, opens the page a deal asks for and has the server pay
 * the reward, and also runs the reminder popup and the rating panel. ReadConsumedDeals fills deals
 * and consumedDeals, and until its first answer the list methods return early. A press sends
 * "OnStartDeal", which leads through StartDeal and ConsumeDeal to ShowConsumeResult, where the
 * deal is marked consumed and the lists are redrawn. Server callbacks hold a handle to the screen,
 * as it may be gone when they run.
 */
#include "game/economy/deals.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "game/account/backend.h"
#include "game/account/external_link.h"
#include "game/account/save_manager.h"
#include "game/economy/deal_list_element.h"
#include "game/economy/external_pages.h"
#include "game/economy/launcher_panels.h"
#include "game/economy/menu_sound.h"
#include "game/match/translate_key.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"

namespace tavro::game {

namespace {

constexpr const char* kDealsAtStartKey = "DealsAtStart";
// One button for each value cast to Deal::Type in Create, so it has to follow the enum.
constexpr std::size_t kDealTypeCount = 7;
constexpr std::size_t kCommunityPages = 4;
// From the fourth star on, the player is asked to rate in the store too.
constexpr int kStoreRatingFrom = 3;

}  // namespace

// Builds the widgets once and wires them up. The panels start hidden, and the handlers may run
// before any deals have arrived, so what they call has to cope with an empty state.
Deals& Deals::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& root = device.CreateObject("Deals", parent);
  auto& screen = root.AddComponent<Deals>();
  auto& widgets = engine::WidgetRegistry::On(root);
  engine::GameObject& panel = widgets.AddObject("dealsPanel");
  screen.screen_ = panel;

  screen.dealsRoot = widgets.AddObject("dealsRoot", &panel);
  screen.dealsEmpty = widgets.AddObject("dealsEmpty", &panel);
  for (std::size_t i = 0; i < kFixedButtons; ++i) {
    auto& button = widgets.Add<engine::Button>(fmt::format("dealsButton{}", i), &panel);
    screen.dealsButtons[i] = button;
    screen.dealsButtonsText[i] = widgets.Add<engine::Text>(fmt::format("dealsButtonText{}", i), &button.gameObject());
    // The button stands for a position in deals, not for a fixed id. The list arrives later and
    // may be shorter than the row of buttons, so the bound is checked at the press.
    screen.buttons_.push_back(button.onClick.Subscribe([&screen, i] {
      if (screen.deals && i < screen.deals->size())
        screen.device().messages().Send("OnStartDeal", (*screen.deals)[i].GetId());
    }));
  }
  widgets.RegisterArray("dealsButtons", screen.dealsButtons);
  widgets.RegisterArray("dealsButtonsText", screen.dealsButtonsText);
  std::vector<engine::WidgetRef> typeButtons;
  for (std::size_t i = 0; i < kDealTypeCount; ++i) {
    auto& button = widgets.Add<engine::Button>(fmt::format("dealsTypeButton{}", i), &panel);
    typeButtons.emplace_back(button);
    // The index becomes the filter type directly, so the order of these buttons must match the
    // enum.
    screen.buttons_.push_back(button.onClick.Subscribe([&screen, i] {
      PlayLauncherSound(screen.device(), "Menu Button");
      screen.SetupDealsType(static_cast<Deal::Type>(i));
    }));
  }
  widgets.RegisterArray("dealsTypeButtons", typeButtons);
  std::vector<engine::WidgetRef> socialButtons;
  for (std::size_t i = 0; i < kCommunityPages; ++i) {
    auto& button = widgets.Add<engine::Button>(fmt::format("socialsButton{}", i), &panel);
    socialButtons.emplace_back(button);
    screen.buttons_.push_back(button.onClick.Subscribe([&screen, i] { screen.OpenSocials(static_cast<int>(i)); }));
  }
  widgets.RegisterArray("socialsButtons", socialButtons);

  // The consume panel covers the list while a reward is asked for.
  engine::GameObject& consume = widgets.AddObject("dealsConsumePanel", &panel);
  screen.dealsConsumePanel = consume;
  screen.dealsConsumeHeader = widgets.Add<engine::Text>("dealsConsumeHeader", &consume);
  screen.dealsLoading = widgets.AddObject("dealsLoading", &consume);
  screen.dealsSilverAwardPanel = widgets.AddObject("dealsSilverAwardPanel", &consume);
  screen.dealsGoldAwardPanel = widgets.AddObject("dealsGoldAwardPanel", &consume);
  screen.dealsSilverAward = widgets.Add<engine::Text>("dealsSilverAward", screen.dealsSilverAwardPanel.Get());
  screen.dealsGoldAward = widgets.Add<engine::Text>("dealsGoldAward", screen.dealsGoldAwardPanel.Get());
  screen.dealsConsumeButton = widgets.Add<engine::Button>("dealsConsumeButton", &consume);
  screen.buttons_.push_back(screen.dealsConsumeButton->onClick.Subscribe([&screen] { screen.CloseConsumeDeal(); }));
  consume.SetActive(false);

  // The popup and the rating live on the launcher's main screen, outside the deals panel.
  engine::GameObject& popup = widgets.AddObject("dealsCountPopup");
  screen.dealsCountPopup = popup;
  screen.dealsCountText = widgets.Add<engine::Text>("dealsCountText", &popup);
  auto& closePopup = widgets.Add<engine::Button>("dealsCountPopupClose", &popup);
  screen.buttons_.push_back(closePopup.onClick.Subscribe([&screen] { screen.CloseDealsPopup(); }));
  screen.dealsToggle = widgets.Add<engine::Toggle>("dealsToggle", &popup);
  screen.buttons_.push_back(
      screen.dealsToggle->onValueChanged.Subscribe([&screen](bool) { screen.SetDealsAtStart(); }));
  popup.SetActive(false);

  screen.rateOpenButton = widgets.Add<engine::Button>("rateOpenButton");
  screen.rateText = widgets.Add<engine::Text>("rateText", &screen.rateOpenButton->gameObject());
  screen.buttons_.push_back(screen.rateOpenButton->onClick.Subscribe([&screen] { screen.OpenRate(); }));
  engine::GameObject& rate = widgets.AddObject("ratePanel");
  screen.ratePanel = rate;
  screen.rateInGame = widgets.AddObject("rateInGame", &rate);
  for (std::size_t i = 0; i < kStars; ++i) {
    auto& star = widgets.Add<engine::Button>(fmt::format("ratingStarButton{}", i), screen.rateInGame.Get());
    screen.ratingStarButtons[i] = star;
    screen.ratingStars[i] = widgets.AddObject(fmt::format("ratingStar{}", i), &star.gameObject());
    screen.buttons_.push_back(star.onClick.Subscribe([&screen, i] { screen.SetStarCount(static_cast<int>(i)); }));
  }
  widgets.RegisterArray("ratingStarButtons", screen.ratingStarButtons);
  widgets.RegisterArray("ratingStars", screen.ratingStars);
  screen.rateButton = widgets.Add<engine::Button>("rateButton", screen.rateInGame.Get());
  screen.buttons_.push_back(screen.rateButton->onClick.Subscribe([&screen] { screen.RateApp(); }));
  screen.rateInGooglePlay = widgets.AddObject("rateInGooglePlay", &rate);
  auto& store = widgets.Add<engine::Button>("rateGooglePlayButton", screen.rateInGooglePlay.Get());
  screen.buttons_.push_back(store.onClick.Subscribe([&screen] { screen.OpenGooglePlayRate(); }));
  screen.rateLoading = widgets.AddObject("rateLoading", &rate);
  auto& closeRate = widgets.Add<engine::Button>("rateCloseButton", &rate);
  screen.buttons_.push_back(closeRate.onClick.Subscribe([&screen] { screen.CloseRate(); }));
  rate.SetActive(false);

  panel.SetActive(false);
  LauncherPanels::RegisterScreen(device, LauncherPanel::Deals, screen, &Deals::Open, &Deals::Close);
  return screen;
}

Deals* Deals::Instance(engine::Device& device) { return device.world().FindObjectOfType<Deals>(true); }

// Rows and fixed buttons both reach StartDeal through the message, so presses have an effect while
// this component is enabled and none after OnDisable drops the subscriptions.
void Deals::OnEnable() {
  auto& messages = device().messages();
  subscriptions_.push_back(messages.Subscribe<int>("OnStartDeal", [this](const int& id) { StartDeal(id); }));
  subscriptions_.push_back(messages.Subscribe("OnLoadConsumedDeals", [this] { ReadConsumedDeals(); }));
}

void Deals::OnDisable() { subscriptions_.clear(); }

void Deals::Open() {
  SetActive(screen_, true);
  // Rows are rebuilt at each opening, because answers that arrive while the panel is hidden do not
  // draw them.
  LoadDeals();
}

void Deals::Close() { SetActive(screen_, false); }

bool Deals::IsOpen() const { return screen_ && screen_->activeSelf(); }

void Deals::ReadConsumedDeals() {
  // The answer may come after the screen is destroyed; the handle then yields null and the answer
  // is dropped. A failed request leaves the lists as they were.
  engine::Handle<Deals> self(*this);
  Backend::Client().GetReadOnlyData(
      {"ConsumedDeals"},
      [self](backend::DataMap data) {
        Deals* screen = self.Get();
        if (screen == nullptr) return;
        std::vector<int> consumed;
        if (const auto value = data.find("ConsumedDeals"); value != data.end()) {
          try {
            // The value is a JSON list of ids held as text: "[3,7]" gives 3 and 7. A player
            // without the key gets an empty list.
            for (const auto& id : nlohmann::json::parse(value->second)) consumed.push_back(id.get<int>());
          } catch (const std::exception& error) {
            // Unreadable: the list behaves as if nothing was consumed.
            spdlog::warn("Cant read consumed deals: {}", error.what());
            // Ids read before the error are dropped too: for [3,"x"], 3 is already in the list
            // when the text throws.
            consumed.clear();
          }
        }
        // Both lists are replaced before the calls below, which compare one with the other.
        screen->consumedDeals = std::move(consumed);
        screen->deals = Backend::deals();
        screen->UpdateDealsList();
        screen->CheckRate();
        if (screen->IsOpen()) screen->LoadDeals();
        // The first answer of the launcher's life offers the deals left.
        if (!std::exchange(screen->popupChecked_, true)) screen->LoadDealsPopup();
      },
      [](const backend::BackendError&) {});
}

bool Deals::IsConsumed(int id) const {
  return std::find(consumedDeals.begin(), consumedDeals.end(), id) != consumedDeals.end();
}

void Deals::UpdateDealsList() {
  if (!deals) return;
  // Bounded by both counts: with two deals, the first two buttons are set and the others are left
  // as they are.
  for (std::size_t i = 0; i < kFixedButtons && i < deals->size(); ++i) {
    const bool consumed = IsConsumed((*deals)[i].GetId());
    engine::SetInteractable(dealsButtons[i], !consumed);
    engine::SetText(dealsButtonsText[i], TranslateKey(device(), consumed ? "DONE" : "SUBSCRIBE"));
  }
}

void Deals::SetupDealsType(Deal::Type id) {
  currentDealType = id;
  LoadDeals();
}

// Rebuilds the visible rows from the deals that are not consumed and fit the current filter, where
// Type::all fits everything. With deals 1, 2 and 3 and 2 consumed, that filter keeps 1 and 3.
void Deals::LoadDeals() {
  if (!deals) return;
  filteredDeals.clear();
  for (const Deal& deal : *deals) {
    if (IsConsumed(deal.GetId())) continue;
    if (currentDealType == Deal::Type::all || deal.GetDealType() == currentDealType) filteredDeals.push_back(deal);
  }
  SetupDealsList();
}

// The texts are keys for TranslateKey. A number outside the cases gives an empty text, which
// SetupDealsList shows as a blank description.
std::string Deals::getDescription(int description) {
  switch (description) {
    case 0: return "Subscribe";
    case 1: return "Press like button";
    case 2: return "Press repost button";
    case 3: return "Add to friends";
    case 4: return "Watch a video";
    case 5: return "Post information at wall";
    default: return {};
  }
}

void Deals::SetupDealsList() {
  for (const auto& element : dealsList) {
    if (element) device().Destroy(element->gameObject());
  }
  dealsList.clear();
  // Set before the check of the root, so the empty notice is right even when there is nowhere to
  // put rows.
  SetActive(dealsEmpty, filteredDeals.empty());
  if (!dealsRoot) return;
  for (const Deal& deal : filteredDeals) {
    DealListElement& element = DealListElement::Create(device(), *dealsRoot);
    // The row's press handler sends this id, so it has to be filled in for each row.
    element.id = deal.GetId();
    const auto type = static_cast<std::size_t>(deal.GetDealType());
    // A type this client does not know has no picture of its own.
    element.icon->SetSprite(type < dealIcons.size() ? dealIcons[type] : std::string());
    const std::string description = getDescription(static_cast<int>(deal.GetDescription()));
    element.desription->SetText(description.empty() ? std::string() : TranslateKey(device(), description));
    element.award->SetText("+" + std::to_string(deal.GetAward()));
    dealsList.emplace_back(element);
  }
}

void Deals::OpenPage(const std::string& url) const {
  // ExternalLink::Open takes no device, so the scope makes this one current for the length of the
  // call.
  engine::Device::Scope scope(device());
  ExternalLink::Open(url);
}

// Opens the deal's page, then asks for the reward straight away, without waiting for the player to
// return. An id that is not in the list is logged and ignored.
void Deals::StartDeal(int id) {
  if (!deals) return;
  const auto deal = std::find_if(deals->begin(), deals->end(), [id](const Deal& d) { return d.GetId() == id; });
  if (deal == deals->end()) {
    spdlog::warn("{}: no deal {}", device().name(), id);
    return;
  }
  const ExternalPages* pages = ExternalPages::Of(device());
  const std::string& link = deal->GetLink();
  // A case that breaks goes on to ConsumeDeal, while the default returns, so a type not listed
  // here neither opens a page nor costs a request. The link is a fragment added to the service's
  // base address, with a closing slash for videos and photo profiles.
  switch (deal->GetDealType()) {
    case Deal::Type::youtube:
      if (pages != nullptr) OpenPage(pages->videoWatch + link + "/");
      break;
    case Deal::Type::facebook: break;
    case Deal::Type::insta:
      if (pages != nullptr) OpenPage(pages->photoProfile + link + "/");
      break;
    case Deal::Type::discord:
      if (pages != nullptr) OpenPage(pages->chatInvite + link);
      break;
    case Deal::Type::telegram:
      if (pages != nullptr) OpenPage(pages->messengerPage + link);
      break;
    default: return;
  }
  ConsumeDeal(id);
}

// Puts the consume panel in its waiting state and sends the request. The wait ends in one of two
// ways: ShowConsumeResult enables the button, or CloseConsumeDeal hides the panel.
void Deals::ConsumeDeal(int id) {
  SetActive(dealsConsumePanel, true);
  engine::SetText(dealsConsumeHeader, TranslateKey(device(), "LOADING"));
  // Pressing this button closes the panel, so it stays disabled until there is a result to
  // acknowledge.
  engine::SetInteractable(dealsConsumeButton, false);
  SetActive(dealsLoading, true);
  // Both reward panels are hidden first, since one may still be showing the previous deal's reward
  // and the result turns on just one.
  SetActive(dealsSilverAwardPanel, false);
  SetActive(dealsGoldAwardPanel, false);
  engine::Handle<Deals> self(*this);
  Backend::Client().ExecuteFunction(
      "ConsumeDeal", nlohmann::json{{"id", id}},
      [self, id](nlohmann::json result) {
        if (Deals* screen = self.Get()) screen->ShowConsumeResult(id, result);
      },
      [self](const backend::BackendError&) {
        if (Deals* screen = self.Get()) screen->CloseConsumeDeal();
      });
}

void Deals::ShowConsumeResult(int id, const nlohmann::json& result) {
  // Without a currency change the server refused (a deal consumed already).
  if (!result.is_object() || !result.contains("VirtualCurrency")) {
    CloseConsumeDeal();
    return;
  }
  std::string currency;
  int change = 0;
  // Both members are read before any widget changes. One that is missing or of another type
  // throws, and the panel closes without showing half a reward or marking the deal.
  try {
    currency = result.at("VirtualCurrency").get<std::string>();
    change = result.at("BalanceChange").get<int>();
  } catch (const nlohmann::json::exception& error) {
    spdlog::warn("{}: unreadable deal reward: {}", device().name(), error.what());
    CloseConsumeDeal();
    return;
  }
  engine::SetText(dealsConsumeHeader, TranslateKey(device(), "DONE!"));
  SetActive(dealsLoading, false);
  engine::SetInteractable(dealsConsumeButton, true);
  // "GC" picks the gold panel and any other currency the silver one. A "VirtualCurrency" of "GC"
  // with a "BalanceChange" of 50 shows "+50" on the gold panel.
  const bool gold = currency == "GC";
  engine::SetText(gold ? dealsGoldAward : dealsSilverAward, "+" + std::to_string(change));
  SetActive(gold ? dealsGoldAwardPanel : dealsSilverAwardPanel, true);
  // Marked before the two redraws, which both ask IsConsumed; otherwise the finished deal would
  // stay in the list until the next read from the server.
  MarkConsumed(id);
  LoadDeals();
  UpdateDealsList();
}

void Deals::MarkConsumed(int id) {
  // Keeps an id from being listed twice when it is already known as consumed.
  if (!IsConsumed(id)) consumedDeals.push_back(id);
}

// Counts across types, whatever filter is chosen: five deals with two consumed give 3. Before the
// deals arrive it is 0, which keeps the popup closed.
int Deals::getAvailableDeals() const {
  if (!deals) return 0;
  return static_cast<int>(
      std::count_if(deals->begin(), deals->end(), [this](const Deal& deal) { return !IsConsumed(deal.GetId()); }));
}

void Deals::LoadDealsPopup() {
  // Set without notifying, because the toggle's change handler is SetDealsAtStart, which would
  // write the value just read back to the save.
  if (dealsToggle) dealsToggle->SetIsOnWithoutNotify(SaveManager::GetBool(kDealsAtStartKey, true));
  const int available = getAvailableDeals();
  // The popup needs at least one open deal and the player's consent, which counts as given until
  // the toggle has been saved as off.
  if (available <= 0 || !SaveManager::GetBool(kDealsAtStartKey, true)) return;
  // The pattern comes from a translation and is known only at run time, so a bad placeholder
  // throws here. The popup then shows the bare number. With 3 deals, a pattern "{} left" reads "3
  // left".
  try {
    engine::SetText(dealsCountText,
                    fmt::format(fmt::runtime(TranslateKey(device(), "You have available deals")), available));
  } catch (const fmt::format_error& error) {
    spdlog::warn("{}: the available deals text does not format: {}", device().name(), error.what());
    engine::SetText(dealsCountText, std::to_string(available));
  }
  SetActive(dealsCountPopup, true);
}

void Deals::SetDealsAtStart() {
  if (dealsToggle) SaveManager::SaveBool(kDealsAtStartKey, dealsToggle->isOn(), true);
}

void Deals::CloseDealsPopup() { SetActive(dealsCountPopup, false); }

// Shared by the close button and by the failed or refused requests. The fixed buttons are
// refreshed so that they match consumedDeals once the panel is gone.
void Deals::CloseConsumeDeal() {
  SetActive(dealsConsumePanel, false);
  UpdateDealsList();
}

void Deals::OpenSocials(int id) {
  const ExternalPages* pages = ExternalPages::Of(device());
  // The number of buttons is fixed while the list of pages is configured elsewhere and may be
  // shorter, so a button without a page does nothing.
  if (pages == nullptr || id < 0 || static_cast<std::size_t>(id) >= pages->communityPages.size()) return;
  OpenPage(pages->communityPages[static_cast<std::size_t>(id)]);
}

// --- Rating ------------------------------------------------------------------

void Deals::CheckRate() {
  // Rating is rewarded as a deal with its own id, so having rated is the same as that id being in
  // consumedDeals.
  const bool rated = IsConsumed(rateId);
  if (rateOpenButton) rateOpenButton->SetInteractable(!rated);
  engine::SetText(rateText, TranslateKey(device(), rated ? "DONE" : "RATE NOW"));
}

// Resets the panel to its first step at each opening: no star lit, and the rate button disabled
// until SetStarCount has received a choice.
void Deals::OpenRate() {
  ActiveRaiting(true);
  SetActive(rateInGame, true);
  SetActive(rateInGooglePlay, false);
  SetActive(rateLoading, false);
  engine::SetInteractable(rateButton, false);
  for (const auto& star : ratingStars) SetActive(star, false);
}

// The argument is the index of the pressed star, not a number of stars: 2 lights stars 0 to 2,
// which is a rating of three. An index outside the row changes nothing.
void Deals::SetStarCount(int count) {
  if (count < 0 || static_cast<std::size_t>(count) >= kStars) return;
  engine::SetInteractable(rateButton, true);
  currentRating = count;
  for (std::size_t i = 0; i < kStars; ++i) SetActive(ratingStars[i], static_cast<int>(i) <= count);
}

// Consumes the rating deal on the server and then decides whether to show the store step. The
// stars and the rate button are hidden during the wait, so the request cannot be sent twice from
// the panel. A failed request closes the panel without marking the deal, which leaves rating open.
void Deals::RateApp() {
  SetActive(rateLoading, true);
  SetActive(rateInGame, false);
  engine::Handle<Deals> self(*this);
  Backend::Client().ExecuteFunction(
      "ConsumeDeal", nlohmann::json{{"id", rateId}},
      [self](nlohmann::json) {
        Deals* screen = self.Get();
        if (screen == nullptr) return;
        screen->MarkConsumed(screen->rateId);
        screen->CheckRate();
        // currentRating is a zero-based index too: 2, or three stars, closes the panel, while 3,
        // or four stars, goes on to the store step.
        if (screen->currentRating < kStoreRatingFrom) {
          screen->CloseRate();
          return;
        }
        SetActive(screen->rateLoading, false);
        SetActive(screen->rateInGooglePlay, true);
      },
      [self](const backend::BackendError&) {
        if (Deals* screen = self.Get()) screen->CloseRate();
      });
}

// Closes the panel whether or not a store page is configured, so the step does not stay on screen.
void Deals::OpenGooglePlayRate() {
  if (const ExternalPages* pages = ExternalPages::Of(device())) OpenPage(pages->storePage);
  CloseRate();
}

void Deals::CloseRate() { ActiveRaiting(false); }

void Deals::ActiveRaiting(bool active) { SetActive(ratePanel, active); }

}  // namespace tavro::game
