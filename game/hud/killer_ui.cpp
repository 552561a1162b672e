#include "game/hud/killer_ui.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

KillerUI& KillerUI::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& panel = device.CreateObject("killerUI", parent);
  auto& ui = panel.AddComponent<KillerUI>();
  ui.root = &panel;
  ui.killer = &device.CreateObject("killer", &panel).AddComponent<engine::Text>();
  ui.killerWeapon = &device.CreateObject("killerWeapon", &panel).AddComponent<engine::Text>();
  ui.timeBeforeRespawn = &device.CreateObject("timeBeforeRespawn", &panel).AddComponent<engine::Text>();
  auto& widgets = engine::WidgetRegistry::On(panel);
  widgets.Register("killer", ui.killer);
  widgets.Register("killerWeapon", ui.killerWeapon);
  widgets.Register("timeBeforeRespawn", ui.timeBeforeRespawn);
  panel.SetActive(false);
  return ui;
}

}  // namespace tavro::game
