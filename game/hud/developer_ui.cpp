/*
 * Builds a panel with a single text label and returns handles to both.
 */
#include "game/hud/developer_ui.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

DeveloperUI BuildDeveloperUI(engine::Device& device, engine::GameObject& parent) {
  DeveloperUI ui;
  engine::GameObject& panel = device.CreateObject("developerUI", &parent);
  auto& name = engine::WidgetRegistry::On(panel).Add<engine::Text>("developerName");
  // The text is aligned to the lower right of its own box; nothing is written into it here.
  name.SetAlignment(engine::TextAlignment::LowerRight);
  ui.root = &panel;
  ui.developerName = &name;
  return ui;
}

}  // namespace tavro::game
