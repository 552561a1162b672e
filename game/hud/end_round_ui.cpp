#include "game/hud/end_round_ui.h"

#include "game/hud/player_end_round.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {
namespace {

engine::Text& AddText(engine::Device& device, const char* name, engine::GameObject& parent) {
  return device.CreateObject(name, &parent).AddComponent<engine::Text>();
}

}  // namespace

EndRoundUI& EndRoundUI::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& panel = device.CreateObject("endRoundUI", parent);
  auto& ui = panel.AddComponent<EndRoundUI>();
  ui.root = &panel;
  ui.winerBackground = &device.CreateObject("winerBackground", &panel).AddComponent<engine::Image>();
  ui.endRoundWiner = &AddText(device, "endRoundWiner", ui.winerBackground->gameObject());
  ui.endRoundListParent = &device.CreateObject("endRoundListParent", &panel);
  ui.firstTeamHeader = &device.CreateObject("firstTeamHeader", ui.endRoundListParent.Get());
  ui.firstTeamHeaderLabel = &AddText(device, "firstTeamHeaderLabel", *ui.firstTeamHeader);
  ui.secondTeamHeader = &device.CreateObject("secondTeamHeader", ui.endRoundListParent.Get());
  ui.secondTeamHeaderLabel = &AddText(device, "secondTeamHeaderLabel", *ui.secondTeamHeader);
  ui.endRoundStatus = &AddText(device, "endRoundStatus", panel);
  ui.endRoundReward = &AddText(device, "endRoundReward", panel);

  auto& widgets = engine::WidgetRegistry::On(panel);
  widgets.Register("winerBackground", ui.winerBackground);
  widgets.Register("firstTeamHeader", ui.firstTeamHeader);
  widgets.Register("firstTeamHeaderLabel", ui.firstTeamHeaderLabel);
  widgets.Register("secondTeamHeader", ui.secondTeamHeader);
  widgets.Register("secondTeamHeaderLabel", ui.secondTeamHeaderLabel);
  widgets.Register("endRoundWiner", ui.endRoundWiner);
  widgets.Register("endRoundListParent", ui.endRoundListParent);
  widgets.Register("endRoundStatus", ui.endRoundStatus);
  widgets.Register("endRoundReward", ui.endRoundReward);
  panel.SetActive(false);
  return ui;
}

PlayerEndRound& EndRoundUI::CreateEndRoundListElement(engine::Device& device) {
  engine::GameObject& row = device.CreateObject("endRoundListElement");
  auto& element = row.AddComponent<PlayerEndRound>();
  element.playerName = &AddText(device, "playerName", row);
  element.customInfo = &AddText(device, "customInfo", row);
  auto& widgets = engine::WidgetRegistry::On(row);
  widgets.Register("playerName", element.playerName);
  widgets.Register("customInfo", element.customInfo);
  return element;
}

}  // namespace tavro::game
