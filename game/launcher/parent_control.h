#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class InputField;
class Toggle;
}  // namespace tavro::engine

namespace tavro::game {

// The parental lock: a PIN over chosen launcher sections (and a list of
// chosen modes). Not configured, configured and active, or configured and
// unlocked for this launch: the configuration is kept per user, the unlock
// lasts until the process ends. The PIN itself is never kept: only its
// salted hash is stored, and nothing logs it.
class ParentControl : public engine::Component {
 public:
  // Protected element indexes.
  static constexpr int kMessagesElement = 0;
  static constexpr int kShopElement = 1;  // also its gold and silver entries
  static constexpr int kFriendsElement = 2;
  static constexpr int kLeaderboardElement = 3;
  static constexpr int kElementCount = 4;

  bool isEnabled = false;
  bool isActive = false;
  // The stored salted hash of the PIN; empty while not configured.
  std::string password;
  std::vector<int> disabledGames;
  std::vector<int> disabledElements;
  int selectedGame = -1;

  engine::Handle<engine::GameObject> questionPanel;
  engine::Handle<engine::GameObject> settingsPanel;
  engine::Handle<engine::GameObject> settingsBlocker;
  engine::Handle<engine::GameObject> pinPanel;
  engine::Handle<engine::InputField> pinField;
  engine::Handle<engine::InputField> pinRepeatField;
  engine::Handle<engine::InputField> pinPromptField;
  engine::Handle<engine::Button> enableButton;
  engine::Handle<engine::Button> disableButton;
  std::vector<engine::Handle<engine::Toggle>> gameToggles;
  std::vector<engine::Handle<engine::Toggle>> elementToggles;

  // Builds the lock's screens (hidden) under parent, one mode toggle per
  // mode of the device.
  static ParentControl& Create(engine::Device& device, engine::GameObject* parent);
  static ParentControl* instance(engine::Device& device);

  [[nodiscard]] bool IsProtectedElement(int id) const;
  [[nodiscard]] bool IsProtectedGame(int id) const;
  void ShowPinPanel();
  void ClosePinPanel();
  // After the player's information loaded: the saved lock, or the one-time question.
  void CheckParentControl();
  void SetParentControlAnswer(bool answer);
  void OpenSettingsPanel();
  void CloseSettingsPanel();
  void EnableParentControl();
  void DisableParentControl();
  void DeactivateParentControl();
  // Records the mode chosen in the mode list and logs whether it is locked
  // (the lock keeps the list; choosing a locked mode is not refused).
  void CheckGameDisable(int id);
  // Colours the left bar's protected labels as disabled while active.
  void ApplyParentControl();

 private:
  void OnEnable() override;
  void OnDisable() override;

  void LoadParentControl();
  void SaveParentControl();
  void SetTogglesFromLock();
  void RefreshSettingsView();
  [[nodiscard]] bool UnlockedThisLaunch() const;

  // The user the saved lock was last checked for in this scene.
  std::optional<std::string> checkedUser_;
  std::vector<engine::Subscription> messages_;
  std::vector<engine::Subscription> buttons_;
};

}  // namespace tavro::game
