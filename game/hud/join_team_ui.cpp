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
  ui.root = &panel;
  ui.joinTeamText = &device.CreateObject("joinTeamText", &panel).AddComponent<engine::Text>();
  ui.joinTeamButton = &device.CreateObject("joinTeamButton", &panel).AddComponent<engine::Button>();
  ui.joinSpectatorButton = &device.CreateObject("joinSpectatorButton", &panel).AddComponent<engine::Button>();
  auto& widgets = engine::WidgetRegistry::On(panel);
  widgets.Register("joinTeamText", ui.joinTeamText);
  widgets.Register("joinTeamButton", ui.joinTeamButton);
  widgets.Register("joinSpectatorButton", ui.joinSpectatorButton);
  panel.SetActive(false);
  return ui;
}

}  // namespace tavro::game
