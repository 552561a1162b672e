#pragma once

#include <string>
#include <vector>

#include "game/hud/ui_panel.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class CanvasGroup;
class Device;
class GameObject;
class Slider;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

class UIController;
class UIPlayerList;

// The in-match menu: the button that opens it and the menu with its six
// pages (0 main menu, 1 player list, 2 settings, 3 vote, 4 remove-player
// vote, 5 rules).
class MenuUI : public UIPanel {
 public:
  static constexpr int kMainPage = 0;
  static constexpr int kPlayersListPage = 1;
  static constexpr int kSettingsPage = 2;
  static constexpr int kVotePage = 3;
  static constexpr int kRemovePlayerVotePage = 4;
  static constexpr int kRulesPage = 5;
  static constexpr int kPageCount = 6;

  engine::Handle<engine::Text> serverName;
  engine::Handle<engine::Text> serverGame;
  engine::Handle<engine::GameObject> menuPanel;
  std::vector<engine::Handle<engine::GameObject>> menuPanels;
  engine::Handle<engine::Button> openMenuButton;
  engine::Handle<engine::Button> rulesMenuButton;
  engine::Handle<engine::Button> voteMenuButton;
  engine::Handle<engine::Button> settingsMenuButton;
  engine::Handle<engine::Button> quitMenuButton;
  engine::Handle<engine::Button> continueMenuButton;
  std::vector<engine::Handle<engine::Button>> closeButtons;
  std::vector<engine::Handle<engine::Button>> backToMenuButtons;
  engine::Handle<engine::GameObject> rulesPanel;
  engine::Handle<engine::Text> rules;
  engine::Handle<engine::Button> playersListMenuButton;
  engine::Handle<engine::Button> removePlayerButton;
  engine::Handle<engine::Button> changeMapButton;
  engine::Handle<engine::GameObject> playersListPanel;
  engine::Handle<engine::GameObject> playersListRoot;
  // The list drawn on the players page each time it opens.
  engine::Handle<UIPlayerList> playerList;
  // The vote page's choices, dimmed while a vote runs, and the remove-player
  // page's candidate rows.
  engine::Handle<engine::CanvasGroup> voteVariants;
  engine::Handle<engine::GameObject> voteListRoot;
  engine::Handle<engine::GameObject> settingsPanel;
  engine::Handle<engine::Slider> sensitivity;
  engine::Handle<engine::Slider> sound;
  engine::Handle<engine::Slider> music;
  engine::Handle<engine::Slider> voiceChat;

  // The touch-button layout editor on the settings page and its buttons.
  engine::Handle<UIController> buttonsEditor;
  engine::Handle<engine::Button> saveButtons;
  engine::Handle<engine::Button> resetButtons;
  engine::Handle<engine::Button> transparencyButton;
};

// Builds "menuUI" under parent with every widget registered by its field
// name (the editor's buttons as "editorButtons" by button id); the menu
// itself starts hidden.
MenuUI BuildMenuUI(engine::Device& device, engine::GameObject& parent);

}  // namespace tavro::game
