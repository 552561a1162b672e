/*
 * Assembles the shell in dependency order: the skins exist first, so the menu labels and popup
 * widgets can join the lists that LauncherSkins::SetSkin paints.
 */
#include "game/launcher/launcher_shell.h"

#include "game/launcher/intro.h"
#include "game/launcher/launcher_skins.h"
#include "game/launcher/menu.h"
#include "game/launcher/parent_control.h"
#include "game/launcher/popups.h"
#include "game/match/audio_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"

namespace tavro::game {

void BuildLauncherShell(engine::Device& device, engine::GameObject& root) {
  AudioManager::instance(device);
  LauncherSkins& themes = LauncherSkins::Create(device, &root);
  Menu& menu = Menu::Create(device, &root);
  for (std::size_t i = 0; i < menu.labels.size(); ++i) {
    // Labels are stored by panel value, so the index casts straight back to its panel.
    const auto panel = static_cast<LauncherPanel>(i);
    // Sections with nothing in them yet are shown as disabled.
    const bool empty = panel == LauncherPanel::Missions || panel == LauncherPanel::Awards;
    (empty ? themes.disabledLeftBarGraphics : themes.leftBarGraphics).emplace_back(menu.labels[i].Get());
  }
  Popups& popups = Popups::Create(device, &root);
  // Joining a list paints nothing; the colour arrives with the next SetSkin, such as the one in
  // LauncherSkins::Start.
  themes.popupBackgrounds.emplace_back(popups.loadingTextBackground.Get());
  themes.popupElements.emplace_back(popups.loadingText.Get());
  Intro::Create(device, &root);
  ParentControl::Create(device, &root);
}

}  // namespace tavro::game
