#pragma once

#include <string>

#include "game/match/match_sub_controllers.h"

namespace tavro::engine {
class Device;
}

namespace tavro::game {

struct StatusPanels;

// The in-match interface of a device, installed as its MatchSubControllers:
// the status feed, kill pop-up, end-of-round panel, chat window and team-join
// panel forward to the panel controllers of the current match scene (and do
// nothing outside one); the parts without widgets yet write what the player
// would see to the device's match event log.
class MatchInterface final : public MatchSubControllers {
 public:
  explicit MatchInterface(engine::Device& device) : device_(&device) {}

  void SendConnectionStatus(const std::string& name, bool connected) override;
  void StartWaitPlayersStatus() override;
  void OnNewStatusLine(const std::string& text) override;
  void ShowMainStatus(const std::string& text, float duration) override;
  void FadeScreen(bool active, const std::string& status) override;
  void OnSendUIStatus(const std::string& text, bool local) override;
  void SendColoredStatus(const std::string& text, const glm::vec4& color, bool bold, bool local) override;
  void SendKillStatus(const std::string& killer, const std::string& dead, const std::string& weapon,
                      const std::string& support) override;
  void SetMidleSubStatus(const std::string& text) override;

  void OpenEndPanel(const std::string& winer, int teamId) override;
  void CloseEndPanel() override;

  void OpenKillPopup(int killerActor, const std::string& weaponName, int respawnTime, bool findKiller) override;
  void CloseKillPopup() override;

  void ShowJoinTeam() override;
  void HideJoinTeam() override;

  void AddChatLine(const std::string& name, const std::string& text, const std::string& colour) override;

  void SetVoiceActive(bool active) override;

  // The HUD frame's panels: controls, health and pain, start-up and quit screens.
  void ShowAllControls() override;
  void HideAllControls() override;
  void SetActiveRunButton(bool active) override;
  void UpdateHealthUI(const std::string& value) override;
  void ActivePainScreen() override;
  void OpenInitializationScreen() override;
  void OpenQuitFader() override;

 private:
  [[nodiscard]] StatusPanels& Panels() const;

  engine::Device* device_;
};

}  // namespace tavro::game
