#include "game/hud/match_interface.h"

#include <nlohmann/json.hpp>

#include "game/hud/health_view_controller.h"
#include "game/hud/hud_frame.h"
#include "game/hud/input_view_controller.h"
#include "game/hud/load_screen_controller.h"
#include "game/match/game_controller.h"
#include "game/match/match_event_log.h"
#include "game/match/player_properties.h"
#include "game/match/realtime_access.h"
#include "game/match/translate_key.h"
#include "platform/engine/device.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

using Props = PlayerPropertiesExtensions;

constexpr float kWaitPlayersRepeatSeconds = 7.0f;

// A name as the feed shows it: large and bold.
std::string Emphasised(const std::string& name) { return "<size=45><b>" + name + "</b></size>"; }

}  // namespace

std::string MatchInterface::Translate(std::string_view key) const { return TranslateKey(*device_, key); }

void MatchInterface::SendConnectionStatus(const std::string& name, bool connected) {
  OnNewStatusLine(Emphasised(name) + " " + Translate(connected ? "connected" : "disconnected"));
}

void MatchInterface::StartWaitPlayersStatus() { ShowWaitPlayersLine(++waitGeneration_); }

void MatchInterface::ShowWaitPlayersLine(int generation) {
  const GameController* controller = GameController::Instance();
  if (generation != waitGeneration_ || controller == nullptr) return;
  const int needed = controller->PlayersToStart();
  if (needed <= 0) return;
  OnNewStatusLine(Translate("Waiting for other players") + " <b>: " + std::to_string(needed) + "</b>");
  device_->Delay(kWaitPlayersRepeatSeconds, [this, generation] {
    const GameController* now = GameController::Instance();
    if (now != nullptr && now->RoundState() == RoundState::WaitPlayer) ShowWaitPlayersLine(generation);
  });
}

void MatchInterface::OnNewStatusLine(const std::string& text) { LogMatchEvent("status", {{"text", text}}); }

void MatchInterface::ShowMainStatus(const std::string& text, float /*duration*/) {
  LogMatchEvent("main_status", {{"text", text}});
}

void MatchInterface::FadeScreen(bool active, const std::string& status) {
  LogMatchEvent("fade", {{"active", active}, {"status", status}});
}

std::string MatchInterface::EndRoundHeadline(const std::string& winer, int teamId) const {
  if (teamId == 0) return winer + " " + Translate("wonPlayer");
  bool lonePlayer = false;
  if (teamId == 2) {
    int members = 0;
    if (const auto* client = RealtimeOf(*device_); client != nullptr && client->InRoom()) {
      for (const realtime::Player* player : client->PlayerList()) members += Props::Team(*player) == 2 ? 1 : 0;
    }
    lonePlayer = members <= 1;
  }
  return Translate(winer) + " " + Translate(lonePlayer ? "wonPlayer" : "won");
}

void MatchInterface::OpenEndPanel(const std::string& winer, int teamId) {
  LogMatchEvent("end_round", {{"headline", EndRoundHeadline(winer, teamId)}, {"status", ""}, {"reward", ""}});
}

void MatchInterface::CloseEndPanel() { LogMatchEvent("end_round_closed"); }

void MatchInterface::OpenKillPopup(int killerActor, const std::string& weaponName, int respawnTime, bool findKiller) {
  std::string killer;
  if (const auto* client = RealtimeOf(*device_); client != nullptr) {
    if (const realtime::Player* player = client->GetPlayer(killerActor)) {
      killer = Props::DisplayName(*player).value_or(player->nickName);
    }
  }
  LogMatchEvent("kill_popup", {{"killer", killer},
                               {"weapon", Translate("Kill from") + " <b>" + weaponName + "</b>"},
                               {"respawn", respawnTime},
                               {"find_killer", findKiller}});
}

void MatchInterface::CloseKillPopup() { LogMatchEvent("kill_popup_closed"); }

void MatchInterface::ShowJoinTeam() { LogMatchEvent("join_team", {{"shown", true}}); }

void MatchInterface::HideJoinTeam() { LogMatchEvent("join_team", {{"shown", false}}); }

void MatchInterface::AddChatLine(const std::string& name, const std::string& text, const std::string& colour) {
  LogMatchEvent("chat", {{"name", name}, {"text", text}, {"colour", colour}});
}

void MatchInterface::SetVoiceActive(bool active) { LogMatchEvent("voice", {{"active", active}}); }

void MatchInterface::RemoveAllProjectiles() { LogMatchEvent("projectiles_cleared"); }

// --- The HUD frame's panels ---------------------------------------------------

void MatchInterface::ShowAllControls() {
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

void MatchInterface::OpenInitializationScreen() {
  if (auto* loadScreen = FindHudController<LoadScreenController>()) loadScreen->OpenInitializationScreen();
}

void MatchInterface::OpenQuitFader() {
  if (auto* loadScreen = FindHudController<LoadScreenController>()) loadScreen->OpenQuitFader();
}

}  // namespace tavro::game
