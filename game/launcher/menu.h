#pragma once

#include <array>
#include <vector>

#include <glm/vec4.hpp>

#include "game/economy/launcher_panels.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
class Image;
class Slider;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// The launcher's panel switcher: one main panel at a time beside the left
// bar, the upper panel with the player's name, currencies and level, and the
// quit pop-ups. Switching goes through the device's LauncherPanels, so a
// screen that opens another (a case screen sending the player to the shop)
// gets the same left bar, turntable and music as a tap on the bar.
class Menu : public engine::Component {
 public:
  using Panels = LauncherPanel;
  static constexpr float kIconTweenSeconds = 0.2f;
  // The shop tabs the currency entries of the upper panel open.
  static constexpr int kGoldShopTab = 1;
  static constexpr int kSilverShopTab = 0;

  engine::Handle<engine::Text> displayName;
  engine::Handle<engine::Text> silverMoney;
  engine::Handle<engine::Text> goldMoney;
  engine::Handle<engine::Text> thirdMoney;
  engine::Handle<engine::Text> expCount;
  engine::Handle<engine::Text> levelText;
  engine::Handle<engine::Slider> expSlider;
  engine::Handle<engine::Text> onlineFriendsCount;
  engine::Handle<engine::GameObject> friendsOnlineButton;
  engine::Handle<engine::GameObject> noFriendsOnlineButton;
  // Indexed by the panel's value.
  std::array<engine::Handle<engine::GameObject>, LauncherPanels::kPanelCount> panels;
  std::array<engine::Handle<engine::Image>, LauncherPanels::kPanelCount> icons;
  std::array<engine::Handle<engine::Text>, LauncherPanels::kPanelCount> labels;
  engine::Handle<engine::GameObject> quitPopup;
  // The character stand in front of the launcher camera.
  engine::Handle<engine::GameObject> playerModel;
  bool turntableOn = false;
  glm::vec4 defaultColor{0.55f, 0.57f, 0.62f, 1.0f};
  glm::vec4 selectedColor{1.0f, 0.62f, 0.1f, 1.0f};

  // Builds the shell's widgets under parent and gives the panels without a
  // screen of their own (Games, Profile, Friends, OtherProfile) their
  // actions; the device's LauncherPanels must exist.
  static Menu& Create(engine::Device& device, engine::GameObject* parent);
  static Menu* Instance(engine::Device& device);

  [[nodiscard]] Panels currentPanel() const;
  void OpenPanel(Panels panel);

  void OpenGames();
  void OpenProfileButton();
  void OpenOtherProfile();
  void OpenFriendsList();
  void OpenInventory();
  void OpenShop();
  void OpenGoldShop();
  void OpenSilverShop();
  void OpenMissionsList();
  void OpenDealsList();
  void OpenDealsPanel();
  void OpenReferrals();
  void OpenAwards();
  void OpenMessages();
  void OpenLeaderboard();
  void OpenCustomization();
  void OpenEquipment();
  void OpenSettings();
  void OpenQuit();
  void CloseQuit();
  void Quit();

  void UpdateUpperPanel();
  // The music of the current panel: "Shop Menu" on the shop, else "Main Menu".
  void PlayPanelMusic();

 private:
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

  // The protected element's opener: false (and the PIN prompt) while locked.
  [[nodiscard]] bool MayOpen(int element) const;
  void OpenShopOn(int tab);
  void Switched(Panels closed, Panels opened);
  void Deactivate(Panels panel);
  void Activate(Panels panel);
  LauncherPanels& Switcher() const;

  std::vector<engine::Subscription> messages_;
  std::vector<engine::Subscription> buttons_;
  engine::Subscription switched_;
};

}  // namespace tavro::game
