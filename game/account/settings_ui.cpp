/*
 * Builds the settings pop-up in code and passes what the player changes on to Settings. Awake
 * creates the widgets once, hidden, and applies the stored language. Opening the pop-up fills the
 * widgets from the stored values without raising change events. After that, each change goes
 * through a handler to the matching Settings call, and closing writes the three volumes once more.
 * Settings is static and works on the current device, so the code makes this component's device
 * current before it calls Settings.
 */
#include "game/account/settings_ui.h"

#include <string>

#include "game/account/display_settings.h"
#include "game/account/settings.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/slider.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

void SettingsUI::Awake() {
  engine::Device::Scope scope(device());
  // A pop-up that is already assigned is kept as it is, so no second set of widgets or
  // subscriptions is made.
  if (!settingsPopup) BuildLayout();
  Settings::LoadLanguage();
}

void SettingsUI::BuildLayout() {
  engine::Device& dev = device();
  auto& widgets = engine::WidgetRegistry::On(gameObject());
  engine::GameObject& popup = dev.CreateObject("settingsPopup", &gameObject());
  widgets.Register("settingsPopup", popup);
  settingsPopup = popup;

  // Both helpers return a handle for the member field and register the widget under its object
  // name. The inner callback copies `this` and `action`, because it runs long after the helper's
  // locals are gone.
  const auto dropdown = [&](const char* name, std::vector<std::string> options, void (SettingsUI::*action)(int)) {
    auto& widget = dev.CreateObject(name, &popup).AddComponent<engine::Dropdown>();
    widget.AddOptions(options);
    widgets.Register(name, widget);
    // The callback uses this component, so the component itself holds the subscription.
    bindings_.push_back(widget.onValueChanged.Subscribe([this, action](int value) { (this->*action)(value); }));
    return engine::Handle<engine::Dropdown>(widget);
  };
  const auto slider = [&](const char* name, void (SettingsUI::*action)(float)) {
    auto& widget = dev.CreateObject(name, &popup).AddComponent<engine::Slider>();
    widgets.Register(name, widget);
    bindings_.push_back(widget.onValueChanged.Subscribe([this, action](float value) { (this->*action)(value); }));
    return engine::Handle<engine::Slider>(widget);
  };

  // Settings receives the position in the list, not the text, so the order must match its language
  // numbers: picking "Türkçe" passes 2.
  language = dropdown("language", {"English", "Русский", "Türkçe", "Українська"}, &SettingsUI::SetLanguage);
  graphicsQuality = dropdown("graphicsQuality", DisplaySettings::Of(dev).qualityNames, &SettingsUI::SetQuality);
  resolutionQuality =
      dropdown("resolutionQuality", {"Native", "1920x1080", "1600x900", "1280x720", "1024x576", "800x450"},
               &SettingsUI::SetScreenResolution);
  // The id is again the position: "120" passes 1, not 120. Reordering or inserting entries would
  // change the meaning of ids already stored.
  targetFPS = dropdown("targetFPS", {"60", "120", "144"}, &SettingsUI::SetTargetFPS);
  voiceChatVolume = slider("voiceChatVolume", &SettingsUI::SetVoiceChatVolume);
  musicVolume = slider("musicVolume", &SettingsUI::SetMusicVolume);
  soundsVolume = slider("soundsVolume", &SettingsUI::SetSoundsVolume);

  auto& close = dev.CreateObject("closeSettingsButton", &popup).AddComponent<engine::Button>();
  widgets.Register("closeSettingsButton", close);
  bindings_.push_back(close.onClick.Subscribe([this] { CloseSettingsPopup(); }));
  popup.SetActive(false);
}

void SettingsUI::OpenSettingsPopup() {
  if (settingsPopup) settingsPopup->SetActive(true);
  LoadSettings();
}

// Hides the pop-up, then commits the sliders. The drop-downs need no such step, since their
// handlers have already passed on each choice.
void SettingsUI::CloseSettingsPopup() {
  if (settingsPopup) settingsPopup->SetActive(false);
  UpdateSettings();
}

void SettingsUI::LoadSettings() {
  engine::Device::Scope scope(device());
  // Showing the stored values is not a change: no writes, no volume events.
  if (graphicsQuality) graphicsQuality->SetValueWithoutNotify(Settings::GetCurrentQuality());
  if (resolutionQuality) resolutionQuality->SetValueWithoutNotify(Settings::GetScreenResolution());
  if (targetFPS) targetFPS->SetValueWithoutNotify(Settings::GetTargetFPS());
  if (language) language->SetValueWithoutNotify(Settings::GetCurrentLanguage());
  if (voiceChatVolume) voiceChatVolume->SetValueWithoutNotify(Settings::GetVoiceChatVolume());
  if (musicVolume) musicVolume->SetValueWithoutNotify(Settings::GetMusicVolume());
  if (soundsVolume) soundsVolume->SetValueWithoutNotify(Settings::GetSoundsVolume());
}

// Writes whatever the sliders hold at that moment, so LoadSettings must have filled them first, as
// OpenSettingsPopup does.
void SettingsUI::UpdateSettings() {
  engine::Device::Scope scope(device());
  if (voiceChatVolume) Settings::SetVoiceChatVolume(voiceChatVolume->value());
  if (musicVolume) Settings::SetMusicVolume(musicVolume->value());
  if (soundsVolume) Settings::SetSoundsVolume(soundsVolume->value());
}

namespace {
// Runs one action with the given device current and ends the scope when the action returns. Widget
// callbacks may arrive while another device is current, and the static Settings calls would then
// act on that one.
template <class F>
void OnDevice(engine::Device& device, F&& action) {
  engine::Device::Scope scope(device);
  action();
}
}  // namespace

void SettingsUI::SetLanguage(int index) {
  OnDevice(device(), [index] { Settings::SetLanguage(index); });
}
void SettingsUI::SetQuality(int quality) {
  OnDevice(device(), [quality] { Settings::SetQuality(quality); });
}
void SettingsUI::SetTargetFPS(int id) {
  OnDevice(device(), [id] { Settings::SetTargetFPS(id); });
}
void SettingsUI::SetScreenResolution(int id) {
  OnDevice(device(), [id] { Settings::SetScreenResolution(id); });
}
void SettingsUI::SetVoiceChatVolume(float value) {
  OnDevice(device(), [value] { Settings::SetVoiceChatVolume(value); });
}
void SettingsUI::SetMusicVolume(float value) {
  OnDevice(device(), [value] { Settings::SetMusicVolume(value); });
}
void SettingsUI::SetSoundsVolume(float value) {
  OnDevice(device(), [value] { Settings::SetSoundsVolume(value); });
}

}  // namespace tavro::game
