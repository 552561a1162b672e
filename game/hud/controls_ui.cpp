/*
 * Creates the controls panel with five buttons and a joystick area, and returns handles to them.
 * The buttons come from one local helper, so they share the same set of components, while the
 * joystick area is set up by hand.
 */
#include "game/hud/controls_ui.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

ControlsUI BuildControlsUI(engine::Device& device, engine::GameObject& parent) {
  ControlsUI ui;
  engine::GameObject& panel = device.CreateObject("controlsUI", &parent);
  auto& widgets = engine::WidgetRegistry::On(panel);
  // The one name serves as object name, sprite name and registry key, so renaming a button also
  // changes which sprite it asks for.
  const auto button = [&](const char* name) {
    engine::GameObject& object = device.CreateObject(name, &panel);
    object.AddComponent<engine::RectTransform>();
    object.AddComponent<engine::Image>().SetSprite(name);
    auto& pressed = object.AddComponent<engine::Button>();
    widgets.Register(name, pressed);
    return engine::Handle<engine::Button>(&pressed);
  };
  ui.root = &panel;
  ui.climbButton = button("climbButton");
  ui.crouchButton = button("crouchButton");
  ui.runButton = button("runButton");
  ui.jumpButton = button("jumpButton");
  ui.pushToTalkButton = button("pushToTalkButton");
  engine::GameObject& joystick = device.CreateObject("joystickArea", &panel);
  joystick.AddComponent<engine::RectTransform>();
  widgets.Register("joystickArea", joystick);
  ui.joystickArea = &joystick;
  // The climb button belongs to ladders: it appears only while the character can climb.
  ui.climbButton->gameObject().SetActive(false);
  // Hides the panel as a whole, separately from the climb button's own switch above.
  panel.SetActive(false);
  return ui;
}

}  // namespace tavro::game
