/*
 * Assembles the late-join panel in code: one object carries the component and the widget registry,
 * and the returned component already has its handles set.
 */
#include "game/hud/join_team_ui.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

JoinTeamUI& JoinTeamUI::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& panel = device.CreateObject("joinTeamUI", parent);
  auto& ui = panel.AddComponent<JoinTeamUI>();
  // The component keeps its own object as root, beside the widget handles.
  ui.root = &panel;
  auto& widgets = engine::WidgetRegistry::On(panel);
  ui.joinTeamText = &widgets.Add<engine::Text>("joinTeamText");
  ui.joinTeamButton = &widgets.Add<engine::Button>("joinTeamButton");
  ui.joinSpectatorButton = &widgets.Add<engine::Button>("joinSpectatorButton");
  // Switched off as the last step, once the widgets are in place.
  panel.SetActive(false);
  return ui;
}

}  // namespace tavro::game
