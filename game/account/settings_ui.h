#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Dropdown;
class GameObject;
class Slider;
}  // namespace tavro::engine

namespace tavro::game {

// The launcher's settings pop-up: drop-downs and sliders bound to Settings.
class SettingsUI : public engine::Component {
 public:
  engine::Handle<engine::GameObject> settingsPopup;
  engine::Handle<engine::Dropdown> language;
  engine::Handle<engine::Dropdown> graphicsQuality;
  engine::Handle<engine::Dropdown> resolutionQuality;
  engine::Handle<engine::Dropdown> targetFPS;
  engine::Handle<engine::Slider> voiceChatVolume;
  engine::Handle<engine::Slider> musicVolume;
  engine::Handle<engine::Slider> soundsVolume;

  void OpenSettingsPopup();
  void CloseSettingsPopup();
  // Sets every widget from the stored settings.
  void LoadSettings();
  // Applies the three slider values.
  void UpdateSettings();

  void SetLanguage(int index);
  void SetQuality(int quality);
  void SetTargetFPS(int id);
  void SetScreenResolution(int id);
  void SetVoiceChatVolume(float value);
  void SetMusicVolume(float value);
  void SetSoundsVolume(float value);

 private:
  void Awake() override;
  void BuildLayout();

  std::vector<engine::Subscription> bindings_;
};

}  // namespace tavro::game
