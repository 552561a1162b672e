/*
 * Creates the end-of-round panel and, on request, single player rows for it. The panel is built
 * once with empty texts and both team headers; its contents and rows are added by whoever opens
 * it.
 */
#include "game/hud/end_round_ui.h"

#include "game/hud/player_end_round.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

EndRoundUI& EndRoundUI::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& panel = device.CreateObject("endRoundUI", parent);
  auto& ui = panel.AddComponent<EndRoundUI>();
  ui.root = &panel;
  auto& widgets = engine::WidgetRegistry::On(panel);
  ui.winerBackground = &widgets.Add<engine::Image>("winerBackground");
  // Being a child of the background ties the headline to the coloured area behind it.
  ui.endRoundWiner = &widgets.Add<engine::Text>("endRoundWiner", &ui.winerBackground->gameObject());
  ui.endRoundListParent = &widgets.AddObject("endRoundListParent");
  // Both headers sit directly in endRoundListParent, where player rows are attached as well, so
  // sibling order alone decides which rows stand under which header.
  ui.firstTeamHeader = &widgets.AddObject("firstTeamHeader", ui.endRoundListParent.Get());
  ui.firstTeamHeaderLabel = &widgets.Add<engine::Text>("firstTeamHeaderLabel", ui.firstTeamHeader.Get());
  ui.secondTeamHeader = &widgets.AddObject("secondTeamHeader", ui.endRoundListParent.Get());
  ui.secondTeamHeaderLabel = &widgets.Add<engine::Text>("secondTeamHeaderLabel", ui.secondTeamHeader.Get());
  ui.endRoundStatus = &widgets.Add<engine::Text>("endRoundStatus");
  ui.endRoundReward = &widgets.Add<engine::Text>("endRoundReward");
  panel.SetActive(false);
  return ui;
}

PlayerEndRound& EndRoundUI::CreateEndRoundListElement(engine::Device& device) {
  // The row starts without a parent, and the caller has to attach it to the list.
  engine::GameObject& row = device.CreateObject("endRoundListElement");
  auto& element = row.AddComponent<PlayerEndRound>();
  // The registry is taken from the row itself, so the same two widget names can recur in each row.
  auto& widgets = engine::WidgetRegistry::On(row);
  element.playerName = &widgets.Add<engine::Text>("playerName");
  element.customInfo = &widgets.Add<engine::Text>("customInfo");
  return element;
}

}  // namespace tavro::game
