#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class CanvasGroup;
class Device;
class GameObject;
class Image;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// The launcher's full-screen loading overlay with one line of text; any
// screen shows it with the message "ShowLoadingText" (a text payload is the
// line, any other payload an empty line).
class Popups : public engine::Component {
 public:
  static constexpr float kFadeInSeconds = 0.25f;
  static constexpr float kFadeOutSeconds = 0.1f;

  engine::Handle<engine::GameObject> loadingTextPanel;
  engine::Handle<engine::CanvasGroup> loadingTextGroup;
  engine::Handle<engine::Image> loadingTextBackground;
  engine::Handle<engine::Text> loadingText;

  static Popups& Create(engine::Device& device, engine::GameObject* parent);
  static Popups* Instance(engine::Device& device);

  void ShowLoadingText(const std::string& text);
  void HideLoadingText();

 private:
  void OnEnable() override;
  void OnDisable() override;

  engine::Subscription showMessage_;
};

}  // namespace tavro::game
