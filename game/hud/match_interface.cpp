/*
 * Passes the match's interface calls on to the controllers that own the widgets. Calls take one of
 * two routes: the status, end-of-round, kill, join and chat calls go through the device's
 * StatusPanels, while controls, health and load screens go through FindHudController. On both
 * routes a missing controller means the call is dropped, not queued. Voice is the exception, going
 * through the GameController and the match event log.
 */
#include "game/hud/match_interface.h"

#include <nlohmann/json.hpp>

#include "game/hud/end_round_panel_controller.h"
#include "game/hud/health_view_controller.h"
#include "game/hud/hud_frame.h"
#include "game/hud/input_view_controller.h"
#include "game/hud/join_team_controller.h"
#include "game/hud/killer_view_controller.h"
#include "game/hud/load_screen_controller.h"
#include "game/hud/status_controller.h"
#include "game/hud/status_panels.h"
#include "game/hud/text_chat_controller.h"
#include "game/match/game_controller.h"
#include "game/match/match_event_log.h"
#include "game/match/voice_manager.h"

namespace tavro::game {

// Looked up from the device on each call and not cached here, so a call reaches the controllers
// registered at that moment. An entry may be empty, which is why callers test the result of Get()
// before using it.
StatusPanels& MatchInterface::Panels() const { return StatusPanels::Of(*device_); }

void MatchInterface::SendConnectionStatus(const std::string& name, bool connected) {
  if (auto* status = Panels().status.Get()) status->SendConnectionStatus(name, connected);
}

// Nothing is remembered when there is no status controller: a status sent too early has to be sent
// again to appear.
void MatchInterface::StartWaitPlayersStatus() {
  if (auto* status = Panels().status.Get()) status->StartWaitPlayersStatus();
}

void MatchInterface::OnNewStatusLine(const std::string& text) {
  if (auto* status = Panels().status.Get()) status->OnNewStatusLine(text);
}

void MatchInterface::ShowMainStatus(const std::string& text, float duration) {
  if (auto* status = Panels().status.Get()) status->ShowMainStatus(text, duration);
}

// The pointer is called controller here because status is already the name of the text parameter.
// This fade belongs to the status controller and is separate from OpenQuitFader, which uses the
// load screen.
void MatchInterface::FadeScreen(bool active, const std::string& status) {
  if (auto* controller = Panels().status.Get()) controller->FadeScreen(active, status);
}

void MatchInterface::OnSendUIStatus(const std::string& text, bool local) {
  if (auto* status = Panels().status.Get()) status->OnSendUIStatus(text, local);
}

void MatchInterface::SendColoredStatus(const std::string& text, const glm::vec4& color, bool bold, bool local) {
  if (auto* status = Panels().status.Get()) status->SendColoredStatus(text, color, bold, local);
}

void MatchInterface::SendKillStatus(const std::string& killer, const std::string& dead, const std::string& weapon,
                                    const std::string& support) {
  if (auto* status = Panels().status.Get()) status->SendKillStatus(killer, dead, weapon, support);
}

void MatchInterface::SetMidleSubStatus(const std::string& text) {
  if (auto* status = Panels().status.Get()) status->SetMidleSubStatus(text);
}

void MatchInterface::OpenEndPanel(const std::string& winer, int teamId) {
  if (auto* endPanel = Panels().endPanel.Get()) endPanel->Open(winer, teamId);
}

void MatchInterface::CloseEndPanel() {
  if (auto* endPanel = Panels().endPanel.Get()) endPanel->Close();
}

// The kill_popup log entry is written by the controller, so without a controller neither the
// pop-up nor the entry appears.
void MatchInterface::OpenKillPopup(int killerActor, const std::string& weaponName, int respawnTime, bool findKiller) {
  if (auto* killerView = Panels().killerView.Get())
    killerView->OpenKillPopup(killerActor, weaponName, respawnTime, findKiller);
}

// Also ends the respawn countdown, which the controller stops before hiding the panel.
void MatchInterface::CloseKillPopup() {
  if (auto* killerView = Panels().killerView.Get()) killerView->CloseKillPopup();
}

void MatchInterface::ShowJoinTeam() {
  if (auto* joinTeam = Panels().joinTeam.Get()) joinTeam->ShowJoinPanel();
}

void MatchInterface::HideJoinTeam() {
  if (auto* joinTeam = Panels().joinTeam.Get()) joinTeam->HideJoinPanel();
}

void MatchInterface::AddChatLine(const std::string& name, const std::string& text, const std::string& colour) {
  if (auto* chat = Panels().textChat.Get()) chat->CreateNewChatLine(name, text, colour);
}

// The log entry is written even when there is no game controller or voice chat, so it records the
// request and not whether voice really changed.
void MatchInterface::SetVoiceActive(bool active) {
  if (auto* controller = GameController::Instance()) {
    if (auto* voice = controller->VoiceChat()) voice->ActiveVoiceChat(active);
  }
  LogMatchEvent("voice_button", {{"active", active}});
}

// --- The HUD frame's panels ---------------------------------------------------

void MatchInterface::ShowAllControls() {
  // From here on controllers are found by type through FindHudController on each call, not through
  // Panels().
  if (auto* input = FindHudController<InputViewController>()) input->Show();
}

void MatchInterface::HideAllControls() {
  if (auto* input = FindHudController<InputViewController>()) input->Hide();
}

void MatchInterface::SetActiveRunButton(bool active) {
  if (auto* input = FindHudController<InputViewController>()) input->SetActiveRunButton(active);
}

void MatchInterface::UpdateHealthUI(const std::string& value) {
  if (auto* health = FindHudController<HealthViewController>()) health->UpdateHealthUI(value);
}

void MatchInterface::ActivePainScreen() {
  if (auto* health = FindHudController<HealthViewController>()) health->ActivePainScreen();
}

// A second call while the screen is running starts it again from the beginning, because the
// controller stops the old sequence first.
void MatchInterface::OpenInitializationScreen() {
  if (auto* loadScreen = FindHudController<LoadScreenController>()) loadScreen->OpenInitializationScreen();
}

// Cuts off a start-up screen that is still running.
void MatchInterface::OpenQuitFader() {
  if (auto* loadScreen = FindHudController<LoadScreenController>()) loadScreen->OpenQuitFader();
}

}  // namespace tavro::game
