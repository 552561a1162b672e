#pragma once

#include <string>

#include <glm/vec4.hpp>

namespace tavro::game {

// The parts of a match scene that the match controller drives but that other
// subsystems provide: the status feed, end-of-round panel, kill pop-up,
// join-team panel, touch controls, health read-out, chat window, screens and
// voice. A device holds one implementation as a service; without one
// (or for a part it leaves out) the controller's call does nothing, the way
// an absent sub-controller is skipped.
class MatchSubControllers {
 public:
  virtual ~MatchSubControllers() = default;

  // Status feed.
  virtual void SendConnectionStatus(const std::string& /*name*/, bool /*connected*/) {}
  virtual void StartWaitPlayersStatus() {}
  virtual void OnNewStatusLine(const std::string& /*text*/) {}
  virtual void ShowMainStatus(const std::string& /*text*/, float /*duration*/) {}
  virtual void FadeScreen(bool /*active*/, const std::string& /*status*/) {}
  // A status line: shown here only when local, otherwise sent to everyone.
  virtual void OnSendUIStatus(const std::string& /*text*/, bool /*local*/) {}
  // OnSendUIStatus of the text in a colour, large and bold when bold.
  virtual void SendColoredStatus(const std::string& /*text*/, const glm::vec4& /*color*/, bool /*bold*/,
                                 bool /*local*/) {}
  // The kill line in the mode's kill-message style, sent to everyone;
  // support names the assisting player or is empty.
  virtual void SendKillStatus(const std::string& /*killer*/, const std::string& /*dead*/, const std::string& /*weapon*/,
                              const std::string& /*support*/) {}
  // The line under the crosshair naming the looked-at player (empty clears it).
  virtual void SetMidleSubStatus(const std::string& /*text*/) {}

  // Health read-out and the pain overlay of the local player.
  virtual void UpdateHealthUI(const std::string& /*value*/) {}
  virtual void ActivePainScreen() {}

  // End-of-round panel: winer is a team name (teamId != 0) or a display name.
  virtual void OpenEndPanel(const std::string& /*winer*/, int /*teamId*/) {}
  virtual void CloseEndPanel() {}

  // Kill pop-up of a dead player waiting to respawn.
  virtual void OpenKillPopup(int /*killerActor*/, const std::string& /*weaponName*/, int /*respawnTime*/,
                             bool /*findKiller*/) {}
  virtual void CloseKillPopup() {}

  // Join-team panel offered to a late joiner.
  virtual void ShowJoinTeam() {}
  virtual void HideJoinTeam() {}

  // Touch controls.
  virtual void ShowAllControls() {}
  virtual void HideAllControls() {}
  // The run button (shown only when the mode enables running).
  virtual void SetActiveRunButton(bool /*active*/) {}

  // Chat window: one received line.
  virtual void AddChatLine(const std::string& /*name*/, const std::string& /*text*/, const std::string& /*colour*/) {}

  // Screens of the match scene.
  virtual void OpenInitializationScreen() {}
  virtual void OpenQuitFader() {}

  // Voice chat on or off for the local player.
  virtual void SetVoiceActive(bool /*active*/) {}
};

}  // namespace tavro::game
