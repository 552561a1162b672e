/*
 * Asks the player about advertising at sign-in and then starts the adverts. The panel is built
 * hidden; the "OnLoginComplete" message leads to InitializeAds, which either answers for the
 * player or shows the question. Every answer, automatic or pressed, passes through SetContest,
 * which hides the panel, stores the flag and calls AdsManager::Init.
 */
#include "game/lobby/ads.h"

#include <string>

#include <spdlog/spdlog.h>

#include "game/account/external_link.h"
#include "game/account/save_manager.h"
#include "game/account/settings.h"
#include "game/lobby/ads_manager.h"
#include "game/lobby/advert_settings.h"
#include "game/match/translate_key.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {
namespace {

// Adds a labelled button to the consent panel; the label is set when the panel shows.
engine::Button& ContestButton(engine::WidgetRegistry& widgets, const char* field, engine::GameObject& panel) {
  engine::Button& button = widgets.Add<engine::Button>(field, &panel);
  button.gameObject().AddComponent<engine::Text>();
  return button;
}

// Looks the button up by its field name and does nothing when the button or its text is absent, so
// a partly built panel still opens.
void LabelContestButton(engine::GameObject& panel, const char* field, const char* key) {
  if (auto* button = engine::FindWidget<engine::Button>(panel, field)) {
    if (auto* label = button->gameObject().GetComponent<engine::Text>()) {
      label->SetText(TranslateKey(panel.device(), key));
    }
  }
}

}  // namespace

Ads& Ads::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& root = device.CreateObject("Ads", parent);
  auto& ads = root.AddComponent<Ads>();
  auto& widgets = engine::WidgetRegistry::On(root);
  engine::GameObject& panel = widgets.AddObject("contestPanel");
  ads.contestPanel = panel;
  ads.contestText = widgets.Add<engine::Text>("contestText", &panel);
  // The subscriptions are kept in the component whose reference the handlers capture, so the
  // clicks stay connected while it lives.
  ads.buttonClicks_.push_back(
      ContestButton(widgets, "contestAgreeButton", panel).onClick.Subscribe([&ads] { ads.SetContest(true); }));
  ads.buttonClicks_.push_back(
      ContestButton(widgets, "contestRefuseButton", panel).onClick.Subscribe([&ads] { ads.SetContest(false); }));
  ads.buttonClicks_.push_back(
      ContestButton(widgets, "contestLearnMoreButton", panel).onClick.Subscribe([&ads] { ads.LearnMoreButton(); }));
  panel.SetActive(false);
  return ads;
}

void Ads::OnEnable() {
  // Connection sends this message after each announced arrival at the master, so InitializeAds can
  // run several times in one session.
  loginComplete_ = device().messages().Subscribe("OnLoginComplete", [this] { InitializeAds(); });
}

void Ads::OnDisable() { loginComplete_.Reset(); }

void Ads::InitializeAds() {
  // Settings, SaveManager and AdsManager are called without a device, so this component's device
  // is made current for the whole call.
  engine::Device::Scope scope(device());
  if (Settings::IsSystemLanguage("ru") || Settings::IsSystemLanguage("uk")) {
    SetContest(true);
    return;
  }
  // Only a stored true skips the question; after a refusal the player is asked again at the next
  // sign-in.
  if (SaveManager::GetBool(kContestKey, true)) {
    SetContest(true);
    return;
  }
  if (!contestPanel) return;
  // Texts are translated each time the panel opens, so they follow the language in use at that
  // moment.
  if (contestText) contestText->SetText(TranslateKey(device(), "AdContestQuestion"));
  LabelContestButton(*contestPanel, "contestAgreeButton", "AdContestAgree");
  LabelContestButton(*contestPanel, "contestRefuseButton", "AdContestRefuse");
  LabelContestButton(*contestPanel, "contestLearnMoreButton", "AdContestLearnMore");
  contestPanel->SetActive(true);
}

void Ads::SetContest(bool value) {
  engine::Device::Scope scope(device());
  // The automatic answers arrive here too, with the panel never shown; hiding it again changes
  // nothing.
  engine::SetActive(contestPanel, false);
  SaveManager::SaveBool(kContestKey, value, true);
  spdlog::info("{}: advertising consent {}", device().name(), value ? "given" : "refused");
  AdsManager::Init();
}

void Ads::LearnMoreButton() {
  engine::Device::Scope scope(device());
  const AdvertSettings* settings = AdvertSettings::Of(device());
  if (settings == nullptr) {
    spdlog::warn("{}: no privacy-policy address is installed", device().name());
    return;
  }
  ExternalLink::Open(settings->privacyPolicy);
}

}  // namespace tavro::game
