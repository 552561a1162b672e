/*
 * Moves the local player into and out of watching others and decides whom the camera follows.
 * SpectateRandomPlayer refreshes the stored list of characters, picks one and passes its transform
 * through SetupSpectator to SetSpectateCamera, which points the spectator at it and takes control
 * from the player's own character. Next and previous step through that same stored list without
 * refreshing it. Spectator, panel, camera rig and sub-controllers may each be absent and are then
 * skipped, but a game mode must be set.
 */
#include "game/match/match_spectating.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "game/match/camera_controller.h"
#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/match_event_log.h"
#include "game/match/match_sub_controllers.h"
#include "game/match/own_player_properties.h"
#include "game/match/player_network_controller.h"
#include "game/match/player_properties.h"
#include "game/match/spectator.h"
#include "game/match/spectator_ui.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"

namespace tavro::game {

MatchSpectating::MatchSpectating(GameController& controller) : controller_(&controller) {}

void MatchSpectating::BindButtons() {
  SpectatorUI* ui = controller_->SpectatorUI();
  if (ui == nullptr) return;
  // The callbacks capture this, so the subscriptions are held as members of the same object.
  if (ui->spectateNext) nextButton_ = ui->spectateNext->onClick.Subscribe([this] { SpectateNext(); });
  if (ui->spectatePrevious) previousButton_ = ui->spectatePrevious->onClick.Subscribe([this] { SpectatePrevious(); });
}

void MatchSpectating::SetActiveSpectator(bool active) {
  if (active) {
    if (auto* parts = controller_->SubControllers()) parts->SetVoiceActive(false);
  } else if (auto* spectator = controller_->Spectator()) {
    spectator->Disable();
  }
  const GameMode* mode = controller_->GameMode();
  if (auto* ui = controller_->SpectatorUI()) {
    // The panel with its switch buttons is shown only in modes whose spectate type is Change; in
    // other modes, and when spectating ends, it is hidden.
    if (active && mode->Settings().SpectateType() == SpectateType::Change) {
      ui->Show();
    } else {
      ui->Hide();
    }
  }
  // Runs for both values of active, so the mode's Spectate is called on leaving as well as on
  // entering.
  controller_->GameMode()->Spectate();
}

void MatchSpectating::SetSpectateCamera(engine::Transform& target) {
  SetActiveSpectator(true);
  if (auto* spectator = controller_->Spectator()) spectator->SetTarget(&target);
  if (auto* character = controller_->Player()) {
    character->AllowControlPlayer(false);
    character->SetThirdPerson(true);
  }
  if (auto* parts = controller_->SubControllers()) parts->HideAllControls();
}

void MatchSpectating::SetSpectateCamera(int playerActor) {
  for (auto* character : controller_->Players()) {
    // If no character belongs to the actor, nothing changes and spectating is not even switched
    // on.
    if (character->OwnerActor() == playerActor) {
      SetSpectateCamera(character->transform());
      return;
    }
  }
}

void MatchSpectating::SetupSpectator(engine::Transform& target) {
  // Team 0 is the number UpdatePlayersToSpectate leaves out of the list of characters to watch.
  controller_->OwnProperties().Write(PlayerPropertiesExtensions::TEAM_ID, std::int32_t{0});
  SetSpectateCamera(target);
}

void MatchSpectating::SpectateRandomPlayer() {
  UpdatePlayersToSpectate();
  const auto candidates = PlayersToSpectate();
  engine::Transform* target = nullptr;
  if (!candidates.empty()) {
    const int index = engine::RandomRange(controller_->device().Random(), 0, static_cast<int>(candidates.size()));
    target = &candidates[static_cast<std::size_t>(index)]->transform();
  } else if (auto* spectator = controller_->Spectator()) {
    // With nobody to watch, the camera falls back to the map's fixed point. This transform is not
    // in the candidate list, so GetNewTargetId answers 0 for it.
    target = &spectator->MapCameraPoint();
  }
  // Switching needs at least two candidates; with one, next and previous would both lead back to
  // it.
  if (auto* ui = controller_->SpectatorUI()) ui->SetChangeButtonsVisible(candidates.size() > 1);
  if (target != nullptr) SetupSpectator(*target);
}

void MatchSpectating::SpectateButton() {
  SpectateRandomPlayer();
  // Must follow the call above, which hides the panel in modes whose spectate type is not Change.
  if (auto* ui = controller_->SpectatorUI()) ui->Show();
}

void MatchSpectating::SpectateNext() { Switch(true); }

void MatchSpectating::SpectatePrevious() { Switch(false); }

void MatchSpectating::Switch(bool next) {
  const auto candidates = PlayersToSpectate();
  Spectator* spectator = controller_->Spectator();
  if (candidates.empty() || spectator == nullptr) return;
  // GetNewTargetId builds its own candidate list, which matches this one because nothing changes
  // between the two calls. The check above keeps index 0 valid.
  spectator->SetTarget(&candidates[static_cast<std::size_t>(GetNewTargetId(next))]->transform());
}

int MatchSpectating::GetNewTargetId(bool next) const {
  const auto candidates = PlayersToSpectate();
  const Spectator* spectator = controller_->Spectator();
  const engine::Transform* target = spectator != nullptr ? spectator->Target() : nullptr;
  if (target == nullptr || candidates.empty()) return 0;
  const std::string& name = target->gameObject().name();
  const auto it = std::find_if(candidates.begin(), candidates.end(),
                               [&name](const PlayerNetworkController* c) { return c->gameObject().name() == name; });
  if (it == candidates.end()) return 0;
  const int index = static_cast<int>(it - candidates.begin());
  const int count = static_cast<int>(candidates.size());
  // Wraps at both ends. With three candidates, next from 2 gives 3 % 3 = 0 and previous from 0
  // gives (0 + 3 - 1) % 3 = 2; adding count keeps the left side from being negative, which % would
  // carry into the result.
  return next ? (index + 1) % count : (index + count - 1) % count;
}

void MatchSpectating::UpdatePlayersToSpectate() {
  playersToSpectate_.clear();
  for (auto* character : controller_->Players()) {
    if (character->Role() != nullptr && character->Role()->teamId != 0) playersToSpectate_.emplace_back(character);
  }
}

void MatchSpectating::OnSpectatePlayer(engine::Transform& target) {
  if (auto* ui = controller_->SpectatorUI(); ui != nullptr && ui->nowSpectateName) {
    ui->nowSpectateName->SetText(target.gameObject().name());
  }
  if (CameraController* rig = controller_->CameraController()) {
    // The rig is attached to the spectator's transform, not to the watched character, so the view
    // moves as the spectator does.
    if (auto* spectator = controller_->Spectator())
      rig->SetTarget(&spectator->transform(), CameraController::TargetType::Parent);
    rig->SetActiveWeaponCamera(false);
  }
  LogMatchEvent("spectate", {{"target", target.gameObject().name()}});
}

std::vector<PlayerNetworkController*> MatchSpectating::PlayersToSpectate() const {
  std::vector<PlayerNetworkController*> out;
  for (const auto& handle : playersToSpectate_) {
    // Characters destroyed since the last update yield null and drop out, so an index is good only
    // for the list it was computed from.
    if (auto* character = handle.Get()) out.push_back(character);
  }
  return out;
}

}  // namespace tavro::game
