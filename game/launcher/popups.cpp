/*
 * Shows and hides a loading overlay by fading its canvas group, either through direct calls or on
 * the "ShowLoadingText" message. Showing activates the panel first and then fades in; hiding fades
 * out first and deactivates the panel when the fade ends. Both stop the panel's running tweens
 * before starting their own.
 */
#include "game/launcher/popups.h"

#include <any>

#include <nlohmann/json.hpp>

#include "game/match/match_event_log.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/tween.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/ui/widget_tweens.h"
#include "platform/engine/world.h"

namespace tavro::game {

Popups& Popups::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& root = device.CreateObject("Popups", parent);
  Popups& popups = root.AddComponent<Popups>();
  auto& widgets = engine::WidgetRegistry::On(root);
  engine::GameObject& panel = widgets.AddObject("loadingTextPanel");
  popups.loadingTextPanel = panel;
  popups.loadingTextGroup = panel.AddComponent<engine::CanvasGroup>();
  popups.loadingTextBackground = widgets.Add<engine::Image>("loadingTextBackground", &panel);
  popups.loadingText = widgets.Add<engine::Text>("loadingText", &panel);
  panel.SetActive(false);
  return popups;
}

Popups* Popups::Instance(engine::Device& device) { return device.world().FindObjectOfType<Popups>(true); }

void Popups::OnEnable() {
  showMessage_ = device().messages().SubscribeAny("ShowLoadingText", [this](const std::any& payload) {
    // The pointer form of any_cast gives null for another type instead of throwing. The type must
    // be exactly std::string, so a plain character pointer also yields the empty line.
    const auto* text = std::any_cast<std::string>(&payload);
    ShowLoadingText(text != nullptr ? *text : std::string());
  });
}

void Popups::OnDisable() { showMessage_ = {}; }

void Popups::ShowLoadingText(const std::string& text) {
  if (!loadingTextPanel) return;
  // A fade-out still under way would end by deactivating the panel that is about to be shown, so
  // it is stopped first.
  device().tweens().Kill(*loadingTextPanel);
  loadingTextPanel->SetActive(true);
  if (loadingTextGroup) engine::FadeAlpha(*loadingTextGroup, 1.0f, kFadeInSeconds);
  engine::SetText(loadingText, text);
  LogMatchEvent("loading_text", {{"shown", true}, {"text", text}});
}

void Popups::HideLoadingText() {
  if (!loadingTextPanel || !loadingTextGroup) return;
  device().tweens().Kill(*loadingTextPanel);
  engine::FadeAlpha(*loadingTextGroup, 0.0f, kFadeOutSeconds,
                    {.onComplete = [panel = loadingTextPanel] { engine::SetActive(panel, false); }});
  LogMatchEvent("loading_text", {{"shown", false}});
}

}  // namespace tavro::game
