#pragma once

#include <vector>

#include "game/hud/menu_ui.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::game {

class UIController;

// The in-match menu: server and mode at the top, the player list, the
// settings with the touch-button layout editor, the vote pages, the rules
// and leaving the server. Its sliders are the player's stored settings.
class InGameMenu : public engine::Component {
 public:
  MenuUI menuUI;
  // The layout of the live touch buttons and the one the settings page edits.
  engine::Handle<UIController> gameUIController;
  engine::Handle<UIController> settingsUIController;

  void Init();
  void ActiveMenu(bool active);
  void OpenMenu();
  void CloseMenu();
  void ActivePanel(int id);
  void OpenPlayersListPanel();
  void OpenSettingsPanel();
  void OpenVotePanel();
  void OpenRemovePlayerVotePanel();
  void OpenRulesPanel();
  // The vote button works only while no vote runs.
  void CheckVoteAvailable();
  void LoadSettings();
  void SaveSettings();
  void SetMusic();
  void SetVoiceChat();

 private:
  // The match controller exists from here on: the settings are loaded, then
  // the buttons are bound.
  void Start() override;
  void ActiveMenuPanel();
  void SaveButtonsLayout();

  std::vector<engine::Subscription> bindings_;
};

}  // namespace tavro::game
