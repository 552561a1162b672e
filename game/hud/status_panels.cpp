/*
 * Adds a builder to the match scene parts that creates the status, killer, end-of-round, chat and
 * team-join panels under the HUD. The controllers are components of the scene's controller object,
 * except the chat, which sits on a window of its own. When all are built, their handles go into
 * the device's StatusPanels, where other code can find them.
 */
#include "game/hud/status_panels.h"

#include "game/hud/end_round_panel_controller.h"
#include "game/hud/end_round_ui.h"
#include "game/hud/join_team_controller.h"
#include "game/hud/join_team_ui.h"
#include "game/hud/killer_ui.h"
#include "game/hud/killer_view_controller.h"
#include "game/hud/status_controller.h"
#include "game/hud/status_ui.h"
#include "game/hud/text_chat_controller.h"
#include "game/match/match_scene_parts.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"

namespace tavro::game {
namespace {

void BuildStatusPanels(engine::Device& device, engine::GameObject& controllerObject, engine::GameObject& hud) {
  auto& status = controllerObject.AddComponent<StatusController>();
  status.statusUI = &StatusUI::Create(device, &hud);

  auto& killerView = controllerObject.AddComponent<KillerViewController>();
  killerView.killerUI = &KillerUI::Create(device, &hud);

  auto& endPanel = controllerObject.AddComponent<EndRoundPanelController>();
  endPanel.endRoundUI = &EndRoundUI::Create(device, &hud);
  // The end panel uses the status controller, which therefore has to be built before it.
  endPanel.status = &status;

  auto& textChat = TextChatController::Create(device, &hud);
  // Create has already made the input field; Init subscribes to it and would do nothing without
  // it.
  textChat.Init();
  textChat.RelayToMatch();

  auto& joinTeam = controllerObject.AddComponent<JoinTeamController>();
  joinTeam.joinTeamUI = &JoinTeamUI::Create(device, &hud);
  joinTeam.Init();

  // Filled in last, when every panel is ready. A later scene's panels replace the handles of the
  // earlier one.
  StatusPanels& panels = StatusPanels::Of(device);
  panels.status = &status;
  panels.killerView = &killerView;
  panels.endPanel = &endPanel;
  panels.textChat = &textChat;
  panels.joinTeam = &joinTeam;
}

}  // namespace

StatusPanels& StatusPanels::Of(engine::Device& device) { return device.FindOrEmplace<StatusPanels>(); }

void RegisterStatusPanels(engine::Device& device) {
  // The builder keeps a reference to the device, so the device must outlive the registration.
  MatchSceneParts::Of(device).Add([&device](engine::GameObject& controllerObject, engine::GameObject& hud) {
    BuildStatusPanels(device, controllerObject, hud);
  });
}

}  // namespace tavro::game
