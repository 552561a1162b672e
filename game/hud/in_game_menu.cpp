/*
 * Runs the in-match menu as a set of pages of which at most one is open, with the button clicks
 * routed to methods that switch pages and refresh what the page shows. The sliders and the stored
 * settings are kept in step: stored values go into the sliders at start, and the sliders are
 * written back each time the menu closes. Start must therefore load before it binds, since binding
 * ends by closing the menu. The mode, room and voting controller are looked up anew at each use
 * and may be absent.
 */
#include "game/hud/in_game_menu.h"

#include <string>

#include "game/account/settings.h"
#include "game/hud/ui_controller.h"
#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/realtime_access.h"
#include "game/match/translate_key.h"
#include "game/match/voting_controller.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/prefs/preference_store.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/slider.h"
#include "platform/engine/ui/text.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

// Null before a match controller and its mode exist; callers then leave mode-dependent texts and
// layouts alone.
const GameSettings* ModeRecord() {
  const GameController* controller = GameController::Instance();
  return controller != nullptr && controller->GameMode() != nullptr ? &controller->GameMode()->Settings() : nullptr;
}

// With the stored value as the fallback, saving a setting whose slider is missing writes back what
// was already there.
float ValueOf(const engine::Handle<engine::Slider>& slider, float otherwise) {
  return slider ? slider->value() : otherwise;
}

// Set silently, so that loading a stored value does not run the change handlers that would store
// it again.
void SetSlider(const engine::Handle<engine::Slider>& slider, float value) {
  if (slider) slider->SetValueWithoutNotify(value);
}

VotingController* Voting() {
  const GameController* controller = GameController::Instance();
  return controller != nullptr ? controller->Voting() : nullptr;
}

// Settings live in the device's preference store; a device without one keeps none.
bool HasStore(const engine::Device& device) { return device.Find<engine::PreferenceStore>() != nullptr; }

}  // namespace

void InGameMenu::Start() {
  if (GameController::Instance() == nullptr) return;
  // Must precede Init, whose closing ActiveMenu(false) saves the sliders: in the other order their
  // initial values would overwrite the player's stored settings.
  LoadSettings();
  Init();
}

void InGameMenu::Init() {
  // Starts the list afresh, so that a second Init does not pile new subscriptions on top of the
  // old ones.
  bindings_.clear();
  const auto bind = [this](const engine::Handle<engine::Button>& button, void (InGameMenu::*action)()) {
    if (button) bindings_.push_back(button->onClick.Subscribe([this, action] { (this->*action)(); }));
  };
  MenuUI& ui = menuUI;
  bind(ui.openMenuButton, &InGameMenu::OpenMenu);
  bind(ui.playersListMenuButton, &InGameMenu::OpenPlayersListPanel);
  bind(ui.rulesMenuButton, &InGameMenu::OpenRulesPanel);
  bind(ui.voteMenuButton, &InGameMenu::OpenVotePanel);
  bind(ui.settingsMenuButton, &InGameMenu::OpenSettingsPanel);
  if (ui.quitMenuButton) {
    bindings_.push_back(ui.quitMenuButton->onClick.Subscribe([] {
      if (GameController* controller = GameController::Instance()) controller->LeaveServer();
    }));
  }
  bind(ui.continueMenuButton, &InGameMenu::CloseMenu);
  for (const auto& close : ui.closeButtons) bind(close, &InGameMenu::CloseMenu);
  bind(ui.removePlayerButton, &InGameMenu::OpenRemovePlayerVotePanel);
  for (const auto& back : ui.backToMenuButtons) bind(back, &InGameMenu::OpenMenu);
  // Starting a vote closes the menu, which also saves the settings like any other close.
  if (VotingController* voting = Voting()) {
    bindings_.push_back(voting->OnTryStartVote.Subscribe([this] { CloseMenu(); }));
  }
  if (ui.music) bindings_.push_back(ui.music->onValueChanged.Subscribe([this](float) { SetMusic(); }));
  if (ui.voiceChat) bindings_.push_back(ui.voiceChat->onValueChanged.Subscribe([this](float) { SetVoiceChat(); }));
  bind(ui.saveButtons, &InGameMenu::SaveButtonsLayout);
  // The editor has to be attached before Init; one assigned later gets no reset or transparency
  // clicks.
  if (ui.resetButtons && settingsUIController) {
    bindings_.push_back(ui.resetButtons->onClick.Subscribe([this] { settingsUIController->ResetUI(); }));
  }
  if (ui.transparencyButton && settingsUIController) {
    bindings_.push_back(
        ui.transparencyButton->onClick.Subscribe([this] { settingsUIController->ChangeTransparency(); }));
  }
  // The menu starts closed, and going through ActiveMenu also shows the open button and announces
  // the voice volume.
  ActiveMenu(false);
}

void InGameMenu::ActiveMenu(bool active) {
  if (menuUI.openMenuButton) menuUI.openMenuButton->gameObject().SetActive(!active);
  if (active) {
    if (menuUI.menuPanel) menuUI.menuPanel->SetActive(true);
    ActiveMenuPanel();
    return;
  }
  if (menuUI.menuPanel) menuUI.menuPanel->SetActive(false);
  // Closing is when the sound and sensitivity sliders are stored, as they have no change handler;
  // music and voice chat are also stored while they move.
  SaveSettings();
  Settings::OnVoiceVolumeChanged().Raise(ValueOf(menuUI.voiceChat, Settings::GetVoiceChatVolume()));
}

void InGameMenu::OpenMenu() { ActiveMenu(true); }

void InGameMenu::CloseMenu() { ActiveMenu(false); }

void InGameMenu::ActiveMenuPanel() {
  // The page goes first and the texts after it. Outside a room both texts keep what they last
  // showed.
  ActivePanel(MenuUI::kMainPage);
  CheckVoteAvailable();
  const GameSettings* mode = ModeRecord();
  const realtime::RealtimeClient* client = RealtimeOf(device());
  const realtime::Room* room = client != nullptr ? client->CurrentRoom() : nullptr;
  if (menuUI.serverGame && mode != nullptr && room != nullptr) {
    // A mode whose translated name is Duel, with 3 players in a room for 8, reads "Duel | 3/8
    // players".
    menuUI.serverGame->SetText(TranslateKey(device(), mode->GameName()) + " | " + std::to_string(room->PlayerCount()) +
                               "/" + std::to_string(room->maxPlayers) + " players");
  }
  if (menuUI.serverName && room != nullptr) menuUI.serverName->SetText(room->name);
}

void InGameMenu::ActivePanel(int id) {
  // Hiding all pages before showing one means no caller has to know which page was open.
  for (const auto& panel : menuUI.menuPanels) {
    if (panel) panel->SetActive(false);
  }
  // An id out of range is allowed and leaves every page hidden: with 5 pages, 0 to 4 open one,
  // while -1 and 5 open none.
  if (id < 0 || id >= static_cast<int>(menuUI.menuPanels.size())) return;
  if (const auto& panel = menuUI.menuPanels[static_cast<std::size_t>(id)]) panel->SetActive(true);
}

// Opening the page draws the list (UIPlayerList) and starts its rows' refresh.
void InGameMenu::OpenPlayersListPanel() { ActivePanel(MenuUI::kPlayersListPage); }

void InGameMenu::OpenSettingsPanel() { ActivePanel(MenuUI::kSettingsPage); }

void InGameMenu::OpenVotePanel() {
  ActivePanel(MenuUI::kVotePage);
  // The voting controller fills the page, so without one the page opens as it is.
  if (VotingController* voting = Voting()) voting->ActiveVotePanel();
}

void InGameMenu::OpenRemovePlayerVotePanel() {
  ActivePanel(MenuUI::kRemovePlayerVotePage);
  if (VotingController* voting = Voting()) voting->SetPlayersVoteList();
}

void InGameMenu::OpenRulesPanel() {
  ActivePanel(MenuUI::kRulesPage);
  const GameSettings* mode = ModeRecord();
  // The rules text is found by a key made from the mode's name: Duel looks up DuelRules.
  if (menuUI.rules && mode != nullptr) menuUI.rules->SetText(TranslateKey(device(), mode->GameName() + "Rules"));
}

void InGameMenu::CheckVoteAvailable() {
  const VotingController* voting = Voting();
  // No voting controller counts as no vote running, so the button stays enabled.
  const bool voteRunning = voting != nullptr && voting->isVoting;
  if (menuUI.voteMenuButton) menuUI.voteMenuButton->SetInteractable(!voteRunning);
}

void InGameMenu::LoadSettings() {
  if (HasStore(device())) {
    SetSlider(menuUI.voiceChat, Settings::GetVoiceChatVolume());
    SetSlider(menuUI.music, Settings::GetMusicVolume());
    SetSlider(menuUI.sound, Settings::GetSoundsVolume());
    SetSlider(menuUI.sensitivity, Settings::GetSensitivity());
    // The slider was set without notifying, so listeners are told the loaded voice volume here.
    Settings::OnVoiceVolumeChanged().Raise(ValueOf(menuUI.voiceChat, Settings::GetVoiceChatVolume()));
  }
  const GameSettings* mode = ModeRecord();
  // Layouts need a mode as well as a store, whereas the sliders above are loaded even when no mode
  // is set.
  if (mode == nullptr || !HasStore(device())) return;
  if (gameUIController) gameUIController->SetUI(mode->GameName());
  if (settingsUIController) {
    settingsUIController->SetUI(mode->GameName());
    // Only the editor is limited to the mode's available buttons here; the live layout gets just
    // the mode's name.
    settingsUIController->SetActiveButtons(mode->AvailableButtons());
  }
}

void InGameMenu::SaveSettings() {
  if (!HasStore(device())) return;
  Settings::SetVoiceChatVolume(ValueOf(menuUI.voiceChat, Settings::GetVoiceChatVolume()));
  Settings::SetSensitivity(ValueOf(menuUI.sensitivity, Settings::GetSensitivity()), true);
  Settings::SetSoundsVolume(ValueOf(menuUI.sound, Settings::GetSoundsVolume()));
  Settings::SetMusicVolume(ValueOf(menuUI.music, Settings::GetMusicVolume()));
}

void InGameMenu::SetMusic() {
  if (HasStore(device()) && menuUI.music) Settings::SetMusicVolume(menuUI.music->value());
}

void InGameMenu::SetVoiceChat() {
  if (HasStore(device()) && menuUI.voiceChat) Settings::SetVoiceChatVolume(menuUI.voiceChat->value());
}

// The save has to come before the reload of the live layout, which would otherwise bring back the
// former one.
void InGameMenu::SaveButtonsLayout() {
  if (!settingsUIController) return;
  settingsUIController->SaveUI();
  // The live buttons take the layout just saved.
  if (gameUIController) gameUIController->LoadUI();
}

}  // namespace tavro::game
