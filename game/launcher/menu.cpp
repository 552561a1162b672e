/*
 * Builds and drives the launcher's navigation: the upper panel, the left bar with one hidden panel
 * per section, and the quit popup. A bar click runs an opener, which may be stopped by the
 * parental lock and otherwise asks LauncherPanels to switch. The switcher reports back through
 * onSwitched, and Switched then changes visibility, icon colours, turntable and music. Which panel
 * is current is known to the switcher alone, so Menu asks it each time. Backend and friends
 * messages refresh the upper panel while the menu is enabled.
 */
#include "game/launcher/menu.h"

#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "game/account/backend.h"
#include "game/account/settings_ui.h"
#include "game/economy/shop.h"
#include "game/launcher/parent_control.h"
#include "game/lobby/games.h"
#include "game/match/audio_manager.h"
#include "game/match/match_event_log.h"
#include "game/match/translate_key.h"
#include "game/social/friends.h"
#include "game/social/profile.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/tween.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/slider.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/ui/widget_tweens.h"
#include "platform/engine/world.h"

namespace tavro::game {

namespace {

using MenuOpener = void (Menu::*)();

// The row stores an opener rather than a panel value so that bar clicks pass through the lock
// checks in openers such as OpenShop.
struct MenuPanelRow {
  std::string_view name;
  MenuOpener opener;
};

// By panel value: the name its left-bar label is keyed by ("Menu" + name)
// and the opener its left-bar button calls.
constexpr std::array<MenuPanelRow, LauncherPanels::kPanelCount> kMenuPanelRows{{
    {"Games", &Menu::OpenGames},
    {"Profile", &Menu::OpenProfileButton},
    {"Friends", &Menu::OpenFriendsList},
    {"Inventory", &Menu::OpenInventory},
    {"Shop", &Menu::OpenShop},
    {"Missions", &Menu::OpenMissionsList},
    {"Deals", &Menu::OpenDealsList},
    {"Referrals", &Menu::OpenReferrals},
    {"Awards", &Menu::OpenAwards},
    {"Messages", &Menu::OpenMessages},
    {"Leaderboard", &Menu::OpenLeaderboard},
    {"Customization", &Menu::OpenCustomization},
    {"Equipment", &Menu::OpenEquipment},
    {"OtherProfile", &Menu::OpenOtherProfile},
}};

// Panel values index kMenuPanelRows, panels, icons and labels directly, so the rows must stay in
// enum order; a swapped row would give a button the wrong name and opener.
constexpr std::size_t MenuIndex(LauncherPanel panel) { return static_cast<std::size_t>(panel); }

// Opening the panel runs `open` on the device's screen of that type (found
// when the panel opens, so a screen built later is served too).
template <class Screen>
void RegisterMenuScreenAction(LauncherPanels& switcher, LauncherPanel panel, engine::Device& device,
                              void (Screen::*open)(), void (Screen::*close)()) {
  // The helper is copied into both callbacks but refers to the device, which therefore has to
  // outlive the registration. A null action makes that side do nothing, as for closing Games.
  auto run = [&device](void (Screen::*action)()) {
    if (action == nullptr) return;
    if (Screen* screen = device.world().FindObjectOfType<Screen>(true)) (screen->*action)();
  };
  switcher.Register(
      panel, [run, open] { run(open); }, [run, close] { run(close); });
}

}  // namespace

// LauncherPanels must already exist on the device, because Switcher() is called near the end and
// throws std::logic_error if it does not.
Menu& Menu::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& root = device.CreateObject("Menu", parent);
  Menu& menu = root.AddComponent<Menu>();
  auto& widgets = engine::WidgetRegistry::On(root);

  engine::GameObject& upper = widgets.AddObject("upperPanel");
  menu.displayName = widgets.Add<engine::Text>("upperDisplayName", &upper);
  menu.silverMoney = widgets.Add<engine::Text>("silverMoney", &upper);
  menu.goldMoney = widgets.Add<engine::Text>("goldMoney", &upper);
  menu.thirdMoney = widgets.Add<engine::Text>("thirdMoney", &upper);
  menu.expCount = widgets.Add<engine::Text>("expCount", &upper);
  menu.levelText = widgets.Add<engine::Text>("levelText", &upper);
  menu.expSlider = widgets.Add<engine::Slider>("expSlider", &upper);
  menu.onlineFriendsCount = widgets.Add<engine::Text>("onlineFriendsCount", &upper);
  auto& withFriends = widgets.Add<engine::Button>("friendsOnlineButton", &upper);
  auto& withoutFriends = widgets.Add<engine::Button>("noFriendsOnlineButton", &upper);
  menu.friendsOnlineButton = withFriends.gameObject();
  menu.noFriendsOnlineButton = withoutFriends.gameObject();
  // Until the first friends update the count is taken as zero, so only the no-friends button
  // starts visible.
  withFriends.gameObject().SetActive(false);
  // Both friends buttons lead to the same opener, and buttons_ keeps the click subscriptions with
  // the menu their lambdas refer to.
  menu.buttons_.push_back(withFriends.onClick.Subscribe([&menu] { menu.OpenFriendsList(); }));
  menu.buttons_.push_back(withoutFriends.onClick.Subscribe([&menu] { menu.OpenFriendsList(); }));
  auto& gold = widgets.Add<engine::Button>("goldShopButton", &upper);
  menu.buttons_.push_back(gold.onClick.Subscribe([&menu] { menu.OpenGoldShop(); }));
  auto& silver = widgets.Add<engine::Button>("silverShopButton", &upper);
  menu.buttons_.push_back(silver.onClick.Subscribe([&menu] { menu.OpenSilverShop(); }));
  auto& settings = widgets.Add<engine::Button>("settingsButton", &upper);
  menu.buttons_.push_back(settings.onClick.Subscribe([&menu] { menu.OpenSettings(); }));
  auto& quit = widgets.Add<engine::Button>("openQuitButton", &upper);
  menu.buttons_.push_back(quit.onClick.Subscribe([&menu] { menu.OpenQuit(); }));

  engine::GameObject& bar = widgets.AddObject("leftBar");
  std::vector<engine::Handle<engine::GameObject>> panelObjects;
  std::vector<engine::Handle<engine::Button>> barButtons;
  // Each row yields a panel and a bar entry at the same index. At i = 4 the name Shop gives the
  // objects ShopPanel and ShopEntry and the label key MenuShop.
  for (std::size_t i = 0; i < kMenuPanelRows.size(); ++i) {
    const MenuPanelRow& row = kMenuPanelRows[i];
    engine::GameObject& panel = device.CreateObject(fmt::format("{}Panel", row.name), &root);
    // Every panel starts hidden; Start shows the one the switcher holds as current.
    panel.SetActive(false);
    menu.panels[i] = panel;
    panelObjects.emplace_back(panel);

    engine::GameObject& entry = device.CreateObject(fmt::format("{}Entry", row.name), &bar);
    auto& button = entry.AddComponent<engine::Button>();
    barButtons.emplace_back(button);
    menu.buttons_.push_back(button.onClick.Subscribe([&menu, opener = row.opener] { (menu.*opener)(); }));
    menu.icons[i] = device.CreateObject("Icon", &entry).AddComponent<engine::Image>();
    menu.icons[i]->SetColor(menu.defaultColor);
    auto& label = device.CreateObject("Label", &entry).AddComponent<engine::Text>();
    label.SetText(TranslateKey(device, fmt::format("Menu{}", row.name)));
    menu.labels[i] = label;
  }
  // Registered after the loop, when the arrays are complete and in panel order.
  widgets.RegisterArray("launcherPanels", panelObjects);
  widgets.RegisterArray("leftBarButtons", barButtons);
  widgets.RegisterArray("leftBarIcons", menu.icons);
  widgets.RegisterArray("leftBarLabels", menu.labels);

  engine::GameObject& quitPanel = widgets.AddObject("quitPopup");
  widgets.Add<engine::Text>("quitPopupText", &quitPanel).SetText(TranslateKey(device, "QuitGameQuestion"));
  auto& quitYes = widgets.Add<engine::Button>("quitConfirmButton", &quitPanel);
  menu.buttons_.push_back(quitYes.onClick.Subscribe([&menu] { menu.Quit(); }));
  auto& quitNo = widgets.Add<engine::Button>("quitCancelButton", &quitPanel);
  menu.buttons_.push_back(quitNo.onClick.Subscribe([&menu] { menu.CloseQuit(); }));
  quitPanel.SetActive(false);
  menu.quitPopup = quitPanel;
  menu.playerModel = widgets.AddObject("playerModel");

  LauncherPanels& switcher = menu.Switcher();
  RegisterMenuScreenAction<Games>(switcher, Panels::Games, device, &Games::OpenGames, nullptr);
  RegisterMenuScreenAction<Profile>(switcher, Panels::Profile, device, &Profile::Open, &Profile::Close);
  // Another player's profile reuses the Profile screen. Opening this panel triggers no screen
  // action from here, while leaving it closes the screen like the player's own profile.
  RegisterMenuScreenAction<Profile>(switcher, Panels::OtherProfile, device, nullptr, &Profile::Close);
  RegisterMenuScreenAction<Friends>(switcher, Panels::Friends, device, &Friends::OpenFriendsPanel,
                                    &Friends::CloseFriendsPanel);
  // The callback holds a handle and checks it on each switch, because the event belongs to the
  // switcher, a separate object from the menu.
  menu.switched_ =
      switcher.onSwitched.Subscribe([guarded = engine::Handle<Menu>(menu)](LauncherPanel closed, LauncherPanel opened) {
        if (Menu* shown = guarded.Get()) shown->Switched(closed, opened);
      });
  return menu;
}

Menu* Menu::Instance(engine::Device& device) { return device.world().FindObjectOfType<Menu>(true); }

// Looked up on each call instead of cached; throwing here spares the callers a null check.
LauncherPanels& Menu::Switcher() const {
  LauncherPanels* switcher = LauncherPanels::Instance(device());
  if (switcher == nullptr) throw std::logic_error("Menu needs the launcher's LauncherPanels");
  return *switcher;
}

Menu::Panels Menu::currentPanel() const { return Switcher().CurrentPanel(); }

// Changes nothing visible itself: the panels and icons follow when onSwitched reaches Switched.
void Menu::OpenPanel(Panels panel) { Switcher().OpenPanel(panel); }

// Shows the panel that is already current without going through Switched, so the icon colour is
// set at once with no tween, music or log entry.
void Menu::Start() {
  const Panels current = currentPanel();
  engine::SetActive(panels[MenuIndex(current)], true);
  if (icons[MenuIndex(current)]) icons[MenuIndex(current)]->SetColor(selectedColor);
}

// Subscriptions are collected in messages_ and dropped by OnDisable, so enabling the menu again
// does not leave two handlers for one message.
void Menu::OnEnable() {
  engine::MessageDispatcher& messages = device().messages();
  for (const char* name : {"OnCompletePlayerInfoUpdate", "OnCompleteLoadInventory", "OnChangeName"}) {
    messages_.push_back(messages.Subscribe(name, [this] { UpdateUpperPanel(); }));
  }
  // Signing in brings the player to the games panel, which is not subject to the parental lock.
  messages_.push_back(messages.Subscribe("OnLoginComplete", [this] { OpenGames(); }));
  messages_.push_back(messages.Subscribe("OnUpdateFriendsList", [this] {
    const Friends* friends = Friends::Instance();
    // Friends in a game are counted along with those online: 2 and 1 show as 3. With no Friends
    // instance the count is 0, and the two buttons swap so that exactly one is active.
    const std::size_t online = friends != nullptr ? friends->friendsOnline.size() + friends->friendsInGame.size() : 0;
    engine::SetText(onlineFriendsCount, std::to_string(online));
    engine::SetActive(friendsOnlineButton, online > 0);
    engine::SetActive(noFriendsOnlineButton, online == 0);
  }));
}

void Menu::OnDisable() { messages_.clear(); }

// The closed panel must be handled first, since leaving Equipment turns the turntable on and the
// opened panel may override that. Going from Equipment to Shop sets turntableOn to true, then to
// false; the reverse order would leave it on.
void Menu::Switched(Panels closed, Panels opened) {
  Deactivate(closed);
  Activate(opened);
  PlayPanelMusic();
  LogMatchEvent("launcher_panel", {{"opened", kMenuPanelRows[MenuIndex(opened)].name},
                                   {"closed", kMenuPanelRows[MenuIndex(closed)].name}});
}

void Menu::Deactivate(Panels panel) {
  engine::SetActive(panels[MenuIndex(panel)], false);
  if (engine::Image* icon = icons[MenuIndex(panel)].Get()) engine::TweenColor(*icon, defaultColor, kIconTweenSeconds);
  // Undoes what Activate does for Equipment, which hides the player model while it is open.
  if (panel == Panels::Equipment) {
    engine::SetActive(playerModel, true);
    turntableOn = true;
  }
}

void Menu::Activate(Panels panel) {
  engine::SetActive(panels[MenuIndex(panel)], true);
  if (engine::Image* icon = icons[MenuIndex(panel)].Get()) engine::TweenColor(*icon, selectedColor, kIconTweenSeconds);
  // Panels under default keep the turntable as the previous panel left it: Missions opened from
  // Shop stays off, opened from Games stays on.
  switch (panel) {
    case Panels::Games:
    case Panels::Customization: turntableOn = true; break;
    case Panels::Profile:
    case Panels::Friends:
    case Panels::Inventory:
    case Panels::Shop: turntableOn = false; break;
    case Panels::Equipment: engine::SetActive(playerModel, false); break;
    default: break;
  }
}

// Reads the current panel from the switcher rather than from the event, so CurrentPanel has to
// name the opened panel by the time onSwitched fires.
void Menu::PlayPanelMusic() {
  AudioManager::instance(device()).PlayMusic(currentPanel() == Panels::Shop ? "Shop Menu" : "Main Menu");
}

// More than a query: a protected element also brings up the PIN panel, and the request is dropped
// rather than remembered. Without a ParentControl everything may open.
bool Menu::MayOpen(int element) const {
  ParentControl* lock = ParentControl::instance(device());
  if (lock == nullptr || !lock->IsProtectedElement(element)) return true;
  lock->ShowPinPanel();
  return false;
}

// This group opens without asking the parental lock; the openers that do ask are written out
// separately below.
void Menu::OpenGames() { OpenPanel(Panels::Games); }
void Menu::OpenProfileButton() { OpenPanel(Panels::Profile); }
void Menu::OpenOtherProfile() { OpenPanel(Panels::OtherProfile); }
void Menu::OpenInventory() { OpenPanel(Panels::Inventory); }
void Menu::OpenMissionsList() { OpenPanel(Panels::Missions); }
void Menu::OpenDealsList() { OpenPanel(Panels::Deals); }
void Menu::OpenDealsPanel() { OpenPanel(Panels::Deals); }
void Menu::OpenReferrals() { OpenPanel(Panels::Referrals); }
void Menu::OpenAwards() { OpenPanel(Panels::Awards); }
void Menu::OpenCustomization() { OpenPanel(Panels::Customization); }
void Menu::OpenEquipment() { OpenPanel(Panels::Equipment); }

void Menu::OpenFriendsList() {
  if (MayOpen(ParentControl::kFriendsElement)) OpenPanel(Panels::Friends);
}

void Menu::OpenShop() {
  if (MayOpen(ParentControl::kShopElement)) OpenPanel(Panels::Shop);
}

void Menu::OpenGoldShop() { OpenShopOn(kGoldShopTab); }
void Menu::OpenSilverShop() { OpenShopOn(kSilverShopTab); }

// The lock is checked here because neither branch goes through OpenShop. With a Shop present, it
// receives the switcher and the tab and does the opening; without one the tab is lost and just the
// panel opens.
void Menu::OpenShopOn(int tab) {
  if (!MayOpen(ParentControl::kShopElement)) return;
  if (Shop* shop = Shop::Instance(device())) {
    shop->OpenOn(Switcher(), tab);
  } else {
    OpenPanel(Panels::Shop);
  }
}

void Menu::OpenMessages() {
  if (MayOpen(ParentControl::kMessagesElement)) OpenPanel(Panels::Messages);
}

void Menu::OpenLeaderboard() {
  if (MayOpen(ParentControl::kLeaderboardElement)) OpenPanel(Panels::Leaderboard);
}

// Settings are a popup outside the panel switcher, so the current panel stays as it is. If no
// SettingsUI is found, the click has no effect.
void Menu::OpenSettings() {
  if (SettingsUI* settings = device().world().FindObjectOfType<SettingsUI>(true)) settings->OpenSettingsPopup();
}

// Leaving takes two steps: this shows the popup, whose buttons call Quit or CloseQuit.
void Menu::OpenQuit() { engine::SetActive(quitPopup, true); }
void Menu::CloseQuit() { engine::SetActive(quitPopup, false); }
void Menu::Quit() { device().Quit(); }

// All values are read afresh from Backend whichever of the three messages arrived, as the handlers
// receive no data with them.
void Menu::UpdateUpperPanel() {
  engine::SetText(displayName, Backend::GetPlayerDisplayName());
  engine::SetText(silverMoney, std::to_string(Backend::GetSC()));
  engine::SetText(goldMoney, std::to_string(Backend::GetGC()));
  engine::SetText(thirdMoney, std::to_string(Backend::GetDL()));
  engine::SetText(expCount, fmt::format("{} exp", Backend::GetXP()));
  engine::SetText(levelText, std::to_string(Backend::GetLevel()));
  // Set silently so that a refresh does not look like the user moving the slider.
  if (expSlider) expSlider->SetValueWithoutNotify(Backend::GetNextLevel());
}

}  // namespace tavro::game
