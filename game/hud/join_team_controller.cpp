/*
 * Offers a player the choice to join the running round or to spectate, with the mode deciding
 * whether the panel may appear and which team it names. Both buttons hide the panel before they
 * pass the choice to the match controller.
 */
#include "game/hud/join_team_controller.h"

#include <nlohmann/json.hpp>

#include "game/hud/join_team_ui.h"
#include "game/hud/upper_case.h"
#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/match_event_log.h"
#include "game/match/translate_key.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"

namespace tavro::game {

// Each subscription has one member, so a repeated Init replaces it instead of adding a second.
void JoinTeamController::Init() {
  if (!joinTeamUI) return;
  if (joinTeamUI->joinTeamButton)
    joinTeam_ = joinTeamUI->joinTeamButton->onClick.Subscribe([this] { JoinTeamByButton(); });
  if (joinTeamUI->joinSpectatorButton) {
    joinSpectator_ = joinTeamUI->joinSpectatorButton->onClick.Subscribe([this] { JoinSpectatorByButton(); });
  }
}

void JoinTeamController::SetShown(bool shown) {
  if (joinTeamUI) shown ? joinTeamUI->Show() : joinTeamUI->Hide();
  // Logged even when no panel is attached, so the event tells what was asked for, not what was
  // drawn.
  LogMatchEvent("join_team", {{"shown", shown}});
}

void JoinTeamController::ShowJoinPanel() {
  const auto* controller = GameController::Instance();
  if (controller == nullptr || controller->GameMode() == nullptr) return;
  const GameSettings& mode = controller->GameMode()->Settings();
  const auto& teams = mode.Teams();
  const int team = mode.TeamToJoinId();
  // The id indexes teams below, so it is checked first: with 2 teams, 0 and 1 pass, while -1 and 2
  // hide the panel.
  if (!mode.CanJoinWhenPlayRound() || team < 0 || team >= static_cast<int>(teams.size())) {
    SetShown(false);
    return;
  }
  if (joinTeamUI && joinTeamUI->joinTeamText) {
    joinTeamUI->joinTeamText->SetText(
        UpperCase(TranslateKey(device(), teams[static_cast<std::size_t>(team)].teamName)));
  }
  SetShown(true);
}

void JoinTeamController::HideJoinPanel() { SetShown(false); }

void JoinTeamController::JoinTeamByButton() {
  HideJoinPanel();
  auto* controller = GameController::Instance();
  if (controller == nullptr || controller->GameMode() == nullptr) return;
  // The team is read from the mode again at the click, not remembered from when the panel was
  // shown.
  controller->CreatePlayer(controller->GameMode()->Settings().TeamToJoinId(), true, -1);
}

void JoinTeamController::JoinSpectatorByButton() {
  HideJoinPanel();
  if (auto* controller = GameController::Instance()) controller->SpectateButton();
}

}  // namespace tavro::game
