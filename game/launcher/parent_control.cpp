/*
 * Builds the parental lock's three screens and keeps its state in step with the saved settings and
 * the left bar's colours. When the player information arrives, the lock is loaded for the
 * signed-in user, or the question is shown if it was never answered. The settings panel turns the
 * lock on or off, while the PIN prompt only lifts it for this launch. isEnabled says a lock is
 * configured and isActive that it is in force, and the protection checks read only isActive and
 * the two index lists. A change to these fields must be followed by ApplyParentControl, or the
 * labels keep their old colours.
 */
#include "game/launcher/parent_control.h"

#include <algorithm>
#include <array>
#include <set>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "game/account/save_manager.h"
#include "game/launcher/launcher_skins.h"
#include "game/launcher/menu.h"
#include "game/launcher/pin_hash.h"
#include "game/match/main_settings.h"
#include "game/match/match_event_log.h"
#include "game/match/translate_key.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"

namespace tavro::game {

namespace {

// These names address the saved settings. Changing one makes locks already saved under the old
// name unreadable.
constexpr const char* kLockShownKey = "ParentControlShown";
constexpr const char* kLockKey = "ParentControl";
constexpr const char* kLockPasswordKey = "ParentControlPassword";
constexpr const char* kLockGamesKey = "DisabledGames";
constexpr const char* kLockElementsKey = "DisabledElements";

// The left-bar panel of each protected element.
constexpr std::array<LauncherPanel, ParentControl::kElementCount> kLockedPanels{
    LauncherPanel::Messages, LauncherPanel::Shop, LauncherPanel::Friends, LauncherPanel::Leaderboard};

// The users whose lock was unlocked with the PIN during this process: an
// unlock lasts until the next launch, not until the launcher is rebuilt.
struct ParentLockUnlocks {
  std::set<std::string> users;
};

// With nobody signed in this is the empty string, which then acts as a user of its own in the
// checks and unlocks below.
std::string LockUser() { return SaveManager::GetUser().value_or(""); }

bool HasIndex(const std::vector<int>& list, int id) { return std::find(list.begin(), list.end(), id) != list.end(); }

// Gives positions, not toggles: on, off, on becomes {0, 2}. An empty handle is skipped but still
// takes up its position, so later indexes do not shift.
std::vector<int> TogglesOn(const std::vector<engine::Handle<engine::Toggle>>& toggles) {
  std::vector<int> on;
  for (std::size_t i = 0; i < toggles.size(); ++i) {
    if (toggles[i] && toggles[i]->isOn()) on.push_back(static_cast<int>(i));
  }
  return on;
}

// The reverse of TogglesOn. Toggles missing from the list are switched off, and a listed index
// beyond the last toggle has no effect.
void SetTogglesOn(const std::vector<engine::Handle<engine::Toggle>>& toggles, const std::vector<int>& on) {
  for (std::size_t i = 0; i < toggles.size(); ++i) {
    if (toggles[i]) toggles[i]->SetIsOnWithoutNotify(HasIndex(on, static_cast<int>(i)));
  }
}

// What an input field holds, then empties it: a PIN is read once and not left on screen.
std::string TakePinText(const engine::Handle<engine::InputField>& field) {
  if (!field) return {};
  std::string text = field->text();
  field->SetTextWithoutNotify("");
  return text;
}

}  // namespace

// The button handlers capture the lock by reference, so their subscriptions are kept in the lock's
// own buttons_ rather than anywhere that could outlive it.
ParentControl& ParentControl::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& root = device.CreateObject("ParentControl", parent);
  ParentControl& lock = root.AddComponent<ParentControl>();
  auto& widgets = engine::WidgetRegistry::On(root);
  auto button = [&](const char* field, engine::GameObject& on, auto action) -> engine::Button& {
    auto& made = widgets.Add<engine::Button>(field, &on);
    lock.buttons_.push_back(made.onClick.Subscribe(action));
    return made;
  };

  engine::GameObject& question = widgets.AddObject("parentQuestionPanel");
  widgets.Add<engine::Text>("parentQuestionText", &question).SetText(TranslateKey(device, "ParentControlQuestion"));
  button("parentQuestionYes", question, [&lock] { lock.SetParentControlAnswer(true); });
  button("parentQuestionNo", question, [&lock] { lock.SetParentControlAnswer(false); });
  question.SetActive(false);
  lock.questionPanel = question;

  engine::GameObject& settings = widgets.AddObject("parentSettingsPanel");
  widgets.Add<engine::Text>("parentSettingsHeader", &settings).SetText(TranslateKey(device, "ParentControlHeader"));
  // Without main settings there are no modes, and the panel gets only the element toggles. Toggle
  // i stands for mode i, the same index that the SelectGame handler works out, so both must follow
  // the order of gameModes().
  const std::size_t modes = MainSettings::Of(device) != nullptr ? MainSettings::Of(device)->gameModes().size() : 0;
  for (std::size_t i = 0; i < modes; ++i) {
    lock.gameToggles.emplace_back(device.CreateObject("GameToggle", &settings).AddComponent<engine::Toggle>());
  }
  for (int i = 0; i < kElementCount; ++i) {
    lock.elementToggles.emplace_back(device.CreateObject("ElementToggle", &settings).AddComponent<engine::Toggle>());
  }
  widgets.RegisterArray("parentGameToggles", lock.gameToggles);
  widgets.RegisterArray("parentElementToggles", lock.elementToggles);
  lock.pinField = widgets.Add<engine::InputField>("parentPin", &settings);
  lock.pinRepeatField = widgets.Add<engine::InputField>("parentPinRepeat", &settings);
  lock.pinField->SetContentType(engine::ContentType::Pin);
  lock.pinRepeatField->SetContentType(engine::ContentType::Pin);
  lock.enableButton = button("parentEnableButton", settings, [&lock] { lock.EnableParentControl(); });
  lock.disableButton = button("parentDisableButton", settings, [&lock] { lock.DisableParentControl(); });
  button("parentSettingsClose", settings, [&lock] { lock.CloseSettingsPanel(); });
  lock.settingsBlocker = widgets.AddObject("parentSettingsBlocker", &settings);
  settings.SetActive(false);
  lock.settingsPanel = settings;

  engine::GameObject& prompt = widgets.AddObject("parentPinPanel");
  widgets.Add<engine::Text>("parentPinText", &prompt).SetText(TranslateKey(device, "ParentControlPrompt"));
  lock.pinPromptField = widgets.Add<engine::InputField>("parentPinPrompt", &prompt);
  lock.pinPromptField->SetContentType(engine::ContentType::Pin);
  button("parentPinConfirm", prompt, [&lock] { lock.DeactivateParentControl(); });
  button("parentPinClose", prompt, [&lock] { lock.ClosePinPanel(); });
  prompt.SetActive(false);
  lock.pinPanel = prompt;
  // Nothing is loaded yet and isEnabled is still false, so this shows the enable button and hides
  // the disable button and the blocker.
  lock.RefreshSettingsView();
  return lock;
}

ParentControl* ParentControl::instance(engine::Device& device) {
  return device.world().FindObjectOfType<ParentControl>(true);
}

void ParentControl::OnEnable() {
  engine::MessageDispatcher& messages = device().messages();
  messages_.push_back(messages.Subscribe("OnCompletePlayerInfoUpdate", [this] { CheckParentControl(); }));
  // The message carries a pointer and the lock works with indexes, so the mode is found by
  // identity: the third entry of gameModes() gives 2. A mode that is not in the list is ignored.
  messages_.push_back(messages.Subscribe<const GameSettings*>("SelectGame", [this](const GameSettings* mode) {
    const MainSettings* settings = MainSettings::Of(device());
    if (settings == nullptr) return;
    const auto& modes = settings->gameModes();
    const auto it = std::find_if(modes.begin(), modes.end(), [mode](const auto& each) { return each.get() == mode; });
    if (it != modes.end()) CheckGameDisable(static_cast<int>(it - modes.begin()));
  }));
}

// Dropping the subscriptions here keeps a later OnEnable from adding a second set beside the
// first.
void ParentControl::OnDisable() { messages_.clear(); }

// Once the lock is lifted this is false even for listed elements. With {1, 3} listed, the shop is
// protected while isActive holds and open after the PIN was accepted.
bool ParentControl::IsProtectedElement(int id) const { return isActive && HasIndex(disabledElements, id); }

bool ParentControl::IsProtectedGame(int id) const { return isActive && HasIndex(disabledGames, id); }

// Digits left from an earlier attempt are removed before the prompt appears.
void ParentControl::ShowPinPanel() {
  if (pinPromptField) pinPromptField->SetTextWithoutNotify("");
  engine::SetActive(pinPanel, true);
  LogMatchEvent("parent_lock", {{"event", "prompt"}});
}

void ParentControl::ClosePinPanel() { engine::SetActive(pinPanel, false); }

void ParentControl::CheckParentControl() {
  // The player information reloads after every purchase: the lock is read
  // once per signed-in user, so an unlock is not undone by a reload.
  const std::string user = LockUser();
  // checkedUser_ starts without a value, which differs from the empty name, so the first check
  // runs even with nobody signed in.
  if (checkedUser_ == user) return;
  checkedUser_ = user;
  if (SaveManager::GetBool(kLockShownKey, true)) {
    // The order matters: loading fills the lists, the toggles are set from them, and the colours
    // depend on the isActive and disabledElements just loaded.
    LoadParentControl();
    SetTogglesFromLock();
    ApplyParentControl();
  } else {
    engine::SetActive(questionPanel, true);
  }
}

// The flag is saved for either answer, so a player who says no is not asked again at the next
// start. Saying yes only opens the settings; the lock is not on until a PIN is set there.
void ParentControl::SetParentControlAnswer(bool answer) {
  SaveManager::SaveBool(kLockShownKey, true, true);
  engine::SetActive(questionPanel, false);
  if (answer) OpenSettingsPanel();
}

void ParentControl::OpenSettingsPanel() {
  RefreshSettingsView();
  engine::SetActive(settingsPanel, true);
}

void ParentControl::CloseSettingsPanel() { engine::SetActive(settingsPanel, false); }

// Everything is reset before the early return, so a user without a lock does not inherit the PIN
// hash or lists of the user loaded before.
void ParentControl::LoadParentControl() {
  isEnabled = false;
  isActive = false;
  password.clear();
  disabledGames.clear();
  disabledElements.clear();
  if (!SaveManager::GetBool(kLockKey, true)) return;
  isEnabled = true;
  // A configured lock comes up lifted if this user already entered the PIN in this process, for
  // example before the launcher was rebuilt.
  isActive = !UnlockedThisLaunch();
  password = SaveManager::GetString(kLockPasswordKey, "", true);
  disabledGames = SaveManager::GetIntList(kLockGamesKey);
  disabledElements = SaveManager::GetIntList(kLockElementsKey);
}

void ParentControl::SaveParentControl() {
  SaveManager::SaveBool(kLockKey, isEnabled, true);
  SaveManager::SaveString(kLockPasswordKey, password, true);
  SaveManager::SaveIntList(kLockGamesKey, disabledGames);
  SaveManager::SaveIntList(kLockElementsKey, disabledElements);
}

void ParentControl::SetTogglesFromLock() {
  SetTogglesOn(gameToggles, disabledGames);
  SetTogglesOn(elementToggles, disabledElements);
}

// Needs the same non-empty PIN in both fields; otherwise nothing changes. Both fields are read
// before the test, so they are emptied even when the attempt fails.
void ParentControl::EnableParentControl() {
  const std::string pin = TakePinText(pinField);
  const std::string repeated = TakePinText(pinRepeatField);
  if (pin.empty() || pin != repeated) return;
  isEnabled = true;
  isActive = true;
  password = HashPin(pin);
  disabledGames = TogglesOn(gameToggles);
  disabledElements = TogglesOn(elementToggles);
  // An earlier unlock of this user is forgotten. If it stayed in the set, the next
  // LoadParentControl in this process would bring the new lock up lifted.
  device().FindOrEmplace<ParentLockUnlocks>().users.erase(LockUser());
  ApplyParentControl();
  SaveParentControl();
  RefreshSettingsView();
  spdlog::info("parental lock enabled over {} sections and {} modes", disabledElements.size(), disabledGames.size());
  LogMatchEvent("parent_lock", {{"event", "enabled"}, {"elements", disabledElements}, {"games", disabledGames}});
}

// Turns the lock off for good, unlike DeactivateParentControl, and so asks for the PIN twice. A
// wrong PIN, a mismatch or a lock that is not enabled are all logged as the same refusal, without
// the text entered.
void ParentControl::DisableParentControl() {
  const std::string pin = TakePinText(pinField);
  const std::string repeated = TakePinText(pinRepeatField);
  if (!isEnabled || pin != repeated || !PinMatches(password, pin)) {
    LogMatchEvent("parent_lock", {{"event", "refused"}});
    return;
  }
  isEnabled = false;
  isActive = false;
  // Only the flag is written. The saved hash and lists remain, but LoadParentControl does not read
  // them while the flag is false.
  SaveManager::SaveBool(kLockKey, false, true);
  ApplyParentControl();
  RefreshSettingsView();
  LogMatchEvent("parent_lock", {{"event", "disabled"}});
}

// Lifts the lock without touching the saved settings: isEnabled stays true and the user is added
// to the unlocks of this process. After a wrong PIN the prompt stays open, with its field emptied,
// for another try.
void ParentControl::DeactivateParentControl() {
  const std::string pin = TakePinText(pinPromptField);
  if (!isEnabled || !PinMatches(password, pin)) {
    LogMatchEvent("parent_lock", {{"event", "refused"}});
    return;
  }
  isActive = false;
  device().FindOrEmplace<ParentLockUnlocks>().users.insert(LockUser());
  ApplyParentControl();
  ClosePinPanel();
  LogMatchEvent("parent_lock", {{"event", "unlocked"}});
}

void ParentControl::CheckGameDisable(int id) {
  selectedGame = id;
  spdlog::info("mode {} chosen; {}", id, IsProtectedGame(id) ? "under the parental lock" : "not locked");
}

// Recolours every protected label that exists, not just the locked ones, so the same call also
// restores the normal colour after an unlock. Without a menu or themes it does nothing.
void ParentControl::ApplyParentControl() {
  Menu* menu = Menu::Instance(device());
  const LauncherSkins* themes = LauncherSkins::instance(device());
  if (menu == nullptr || themes == nullptr) return;
  for (int element = 0; element < kElementCount; ++element) {
    // The element number is translated to a panel, whose value indexes the menu's labels: element
    // 1 leads to the Shop label. kLockedPanels must therefore keep the order of the element
    // constants.
    engine::Text* label = menu->labels[static_cast<std::size_t>(kLockedPanels[element])].Get();
    if (label == nullptr) continue;
    label->SetColor(IsProtectedElement(element) ? themes->GetDisabledColor() : themes->GetDarkTextColor());
  }
}

// While a lock is configured the blocker is shown and only disabling is offered, so changing the
// selection means turning the lock off first.
void ParentControl::RefreshSettingsView() {
  if (enableButton) enableButton->gameObject().SetActive(!isEnabled);
  if (disableButton) disableButton->gameObject().SetActive(isEnabled);
  engine::SetActive(settingsBlocker, isEnabled);
  if (pinField) pinField->SetTextWithoutNotify("");
  if (pinRepeatField) pinRepeatField->SetTextWithoutNotify("");
}

// The first call creates an empty set on the device, so the answer is false until a PIN has been
// accepted.
bool ParentControl::UnlockedThisLaunch() const {
  return device().FindOrEmplace<ParentLockUnlocks>().users.contains(LockUser());
}

}  // namespace tavro::game
