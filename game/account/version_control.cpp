/*
 * Shows the client's version after login and opens an update panel when the backend names a
 * version this client does not accept. Awake creates whichever of the label and the panel is not
 * assigned yet. While the component is enabled, a completed login triggers LoadVersion, whose
 * answer arrives later through a callback. The panel's button opens the store link.
 */
#include "game/account/version_control.h"

#include <algorithm>

#include "game/account/backend.h"
#include "game/account/external_link.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

void VersionControl::Awake() {
  if (version && updateGamePanel) return;
  engine::Device& dev = device();
  auto& widgets = engine::WidgetRegistry::On(gameObject());
  if (!version) {
    auto& label = dev.CreateObject("version", &gameObject()).AddComponent<engine::Text>();
    widgets.Register("version", label);
    version = label;
  }
  if (!updateGamePanel) {
    engine::GameObject& panel = dev.CreateObject("updateGamePanel", &gameObject());
    auto& button = dev.CreateObject("updateAppButton", &panel).AddComponent<engine::Button>();
    updateClicked_ = button.onClick.Subscribe([this] { UpdateApp(); });
    widgets.Register("updateGamePanel", panel);
    widgets.Register("updateAppButton", button);
    panel.SetActive(false);
    updateGamePanel = panel;
  }
}

void VersionControl::OnEnable() {
  engine::Device::Scope scope(device());
  loginComplete_ = Backend::OnLoginComplete().Subscribe([this] { LoadVersion(); });
}

// Ends the login subscription, so a login completed while the component is disabled starts no
// check.
void VersionControl::OnDisable() { loginComplete_.Reset(); }

void VersionControl::LoadVersion() {
  engine::Device::Scope scope(device());
  // With accepted versions "1.0" and "1.1" the label reads "v 1.1". An empty list leaves just the
  // prefix.
  if (version) version->SetText("v " + (currentVersions.empty() ? std::string() : currentVersions.back()));
  Backend::Client().GetTitleData(
      {"Version"},
      [self = engine::Handle<VersionControl>(this)](backend::DataMap data) {
        // The component may be destroyed before the answer arrives, so the callback holds a handle
        // instead of `this`.
        if (!self) return;
        const auto it = data.find("Version");
        const auto& accepted = self->currentVersions;
        // A missing "Version" entry counts as not current and opens the panel, unlike a failed
        // request. With "1.0" and "1.1" accepted, an answer of "1.0" passes and "1.2" opens it.
        const bool current =
            it != data.end() && std::find(accepted.begin(), accepted.end(), it->second) != accepted.end();
        if (!current && self->updateGamePanel) self->updateGamePanel->SetActive(true);
      },
      // The player can go on when the version cannot be read.
      [](const backend::BackendError&) {});
}

void VersionControl::UpdateApp() {
  engine::Device::Scope scope(device());
  ExternalLink::Open(googlePlayLink);
}

}  // namespace tavro::game
