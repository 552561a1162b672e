/*
 * Assembles the kill pop-up in code, with three text widgets on the panel's own registry; the
 * texts get no content here.
 */
#include "game/hud/killer_ui.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

KillerUI& KillerUI::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& panel = device.CreateObject("killerUI", parent);
  auto& ui = panel.AddComponent<KillerUI>();
  // Root is the object that carries this component.
  ui.root = &panel;
  auto& widgets = engine::WidgetRegistry::On(panel);
  ui.killer = &widgets.Add<engine::Text>("killer");
  ui.killerWeapon = &widgets.Add<engine::Text>("killerWeapon");
  ui.timeBeforeRespawn = &widgets.Add<engine::Text>("timeBeforeRespawn");
  // Starts off; KillerViewController shows it when a kill is reported.
  panel.SetActive(false);
  return ui;
}

}  // namespace tavro::game
