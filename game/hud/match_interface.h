#pragma once

#include <string>
#include <string_view>

#include "game/match/match_sub_controllers.h"

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// The in-match interface of a device without widgets: every part the match
// controller drives shows nothing on screen and writes what the player would
// see to the device's match event log instead ("status", "chat", "end_round",
// "kill_popup", "fade", ...), with the texts built the way the screen shows
// them. Installed on every real device as its MatchSubControllers.
class MatchInterface final : public MatchSubControllers {
 public:
  explicit MatchInterface(engine::Device& device) : device_(&device) {}

  void SendConnectionStatus(const std::string& name, bool connected) override;
  // Shows the number of players still needed, again every 7 s while the
  // round waits for players; nothing when enough are there.
  void StartWaitPlayersStatus() override;
  void OnNewStatusLine(const std::string& text) override;
  void ShowMainStatus(const std::string& text, float duration) override;
  void FadeScreen(bool active, const std::string& status) override;

  void OpenEndPanel(const std::string& winer, int teamId) override;
  void CloseEndPanel() override;

  void OpenKillPopup(int killerActor, const std::string& weaponName, int respawnTime, bool findKiller) override;
  void CloseKillPopup() override;

  void ShowJoinTeam() override;
  void HideJoinTeam() override;

  void AddChatLine(const std::string& name, const std::string& text, const std::string& colour) override;

  void SetVoiceActive(bool active) override;

  void RemoveAllProjectiles() override;

  // The HUD frame's panels: controls, health and pain, start-up and quit screens.
  void ShowAllControls() override;
  void HideAllControls() override;
  void SetActiveRunButton(bool active) override;
  void UpdateHealthUI(const std::string& value) override;
  void ActivePainScreen() override;
  void OpenInitializationScreen() override;
  void OpenQuitFader() override;

 private:
  // The end panel's headline for a winning team (teamId != 0) or player.
  [[nodiscard]] std::string EndRoundHeadline(const std::string& winer, int teamId) const;
  [[nodiscard]] std::string Translate(std::string_view key) const;
  void ShowWaitPlayersLine(int generation);

  engine::Device* device_;
  // Each StartWaitPlayersStatus starts a new repetition and ends the one before.
  int waitGeneration_ = 0;
};

}  // namespace tavro::game
