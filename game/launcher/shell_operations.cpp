/*
 * Registers the script operations of the launcher's shell: the menu, the parental lock, the themes
 * and the loading overlay. A handler receives the device and the JSON arguments, checks them,
 * finds the component on that device and calls the same method the screens use. Components are
 * looked up at each call rather than at registration, so registering needs no launcher to exist
 * yet. Bad arguments are reported as std::invalid_argument.
 */
#include "game/launcher/shell_operations.h"

#include <stdexcept>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "game/launcher/economy_operations.h"
#include "game/launcher/launcher_skins.h"
#include "game/launcher/menu.h"
#include "game/launcher/operation_args.h"
#include "game/launcher/parent_control.h"
#include "game/launcher/popups.h"
#include "platform/engine/device.h"

namespace tavro::game {

namespace {

// The device's lock or themes (their singletons are spelled `instance`).
template <class Shell>
Shell& ShellPartOf(engine::Device& device, std::string_view operation) {
  // The lookup goes through Shell::instance, so this template serves only types that spell it in
  // lower case; Menu is reached through LauncherScreenOf instead.
  Shell* part = Shell::instance(device);
  if (part == nullptr) ThrowLauncherScreenMissing(operation, "the launcher");
  return *part;
}

void AddLockAction(OperationRegistry& registry, const std::string& name, void (ParentControl::*action)()) {
  // The handler keeps its own copies of the name and the method pointer, since it runs long after
  // the caller's string is gone.
  registry.Add(name, "()", [name, action](engine::Device& device, const nlohmann::json& json) {
    // Built only for its check: a call that passes any argument is refused before the lock is
    // looked up.
    const OperationArgs args(name, json, 0);
    (ShellPartOf<ParentControl>(device, name).*action)();
  });
}

}  // namespace

void RegisterShellOperations(OperationRegistry& registry) {
  registry.Add("Menu.OpenPanel", "(int panel)", [](engine::Device& device, const nlohmann::json& json) {
    constexpr std::string_view kName = "Menu.OpenPanel";
    const int panel = OperationArgs(kName, json, 1).Int(0);
    // The range is tested while the value is still an int, because the cast to LauncherPanel below
    // would accept any number. Both -1 and kPanelCount itself are refused.
    if (panel < 0 || panel >= static_cast<int>(LauncherPanels::kPanelCount)) {
      throw std::invalid_argument(
          fmt::format("{}: no panel {} (0 to {})", kName, panel, LauncherPanels::kPanelCount - 1));
    }
    LauncherScreenOf<Menu>(device, kName).OpenPanel(static_cast<LauncherPanel>(panel));
  });
  // Openers without parameters share one member pointer type, so a table can register them all. A
  // new one needs only a row here, and its text becomes the part of the operation name after
  // "Menu.".
  const std::pair<const char*, void (Menu::*)()> openers[] = {
      {"OpenGames", &Menu::OpenGames},
      {"OpenProfileButton", &Menu::OpenProfileButton},
      {"OpenOtherProfile", &Menu::OpenOtherProfile},
      {"OpenFriendsList", &Menu::OpenFriendsList},
      {"OpenInventory", &Menu::OpenInventory},
      {"OpenShop", &Menu::OpenShop},
      {"OpenGoldShop", &Menu::OpenGoldShop},
      {"OpenSilverShop", &Menu::OpenSilverShop},
      {"OpenMissionsList", &Menu::OpenMissionsList},
      {"OpenDealsList", &Menu::OpenDealsList},
      {"OpenDealsPanel", &Menu::OpenDealsPanel},
      {"OpenReferrals", &Menu::OpenReferrals},
      {"OpenAwards", &Menu::OpenAwards},
      {"OpenMessages", &Menu::OpenMessages},
      {"OpenLeaderboard", &Menu::OpenLeaderboard},
      {"OpenCustomization", &Menu::OpenCustomization},
      {"OpenEquipment", &Menu::OpenEquipment},
      {"OpenSettings", &Menu::OpenSettings},
      {"OpenQuit", &Menu::OpenQuit},
  };
  for (const auto& [name, opener] : openers) AddScreenAction(registry, fmt::format("Menu.{}", name), "()", opener);

  // These run the same methods as the lock's buttons and take no PIN as an argument. The PIN is
  // read from the input fields, so a script has to fill those first; with empty fields, enabling
  // changes nothing.
  AddLockAction(registry, "ParentControl.EnableParentControl", &ParentControl::EnableParentControl);
  AddLockAction(registry, "ParentControl.DisableParentControl", &ParentControl::DisableParentControl);
  AddLockAction(registry, "ParentControl.DeactivateParentControl", &ParentControl::DeactivateParentControl);
  AddLockAction(registry, "ParentControl.ShowPinPanel", &ParentControl::ShowPinPanel);
  AddLockAction(registry, "ParentControl.OpenSettingsPanel", &ParentControl::OpenSettingsPanel);
  registry.Add("ParentControl.SetParentControlAnswer", "(bool answer)",
               [](engine::Device& device, const nlohmann::json& json) {
                 constexpr std::string_view kName = "ParentControl.SetParentControlAnswer";
                 // The argument is read before the lock is looked up, so a malformed call is
                 // reported as such even when there is no launcher.
                 const bool answer = OperationArgs(kName, json, 1).Bool(0);
                 ShellPartOf<ParentControl>(device, kName).SetParentControlAnswer(answer);
               });
  registry.Add("LauncherSkins.SetSkin", "(int id)", [](engine::Device& device, const nlohmann::json& json) {
    constexpr std::string_view kName = "LauncherSkins.SetSkin";
    const int id = OperationArgs(kName, json, 1).Int(0);
    LauncherSkins& themes = ShellPartOf<LauncherSkins>(device, kName);
    // SetSkin is reached only with an index inside the list. With three themes, 0 to 2 pass and 3
    // fails with "no theme 3 (0 to 2)".
    if (id < 0 || static_cast<std::size_t>(id) >= themes.skins.size()) {
      throw std::invalid_argument(fmt::format("{}: no theme {} (0 to {})", kName, id, themes.skins.size() - 1));
    }
    themes.SetSkin(id);
  });
  AddScreenAction(registry, "Popups.ShowLoadingText", "(string text)", &Popups::ShowLoadingText);
  AddScreenAction(registry, "Popups.HideLoadingText", "()", &Popups::HideLoadingText);
}

}  // namespace tavro::game
