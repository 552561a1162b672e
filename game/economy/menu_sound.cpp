/*
 * Both calls end in the panel switcher's PlaySound, looked up afresh each time; without a switcher
 * nothing is played.
 */
#include "game/economy/menu_sound.h"

#include "game/economy/launcher_panels.h"

namespace tavro::game {

void PlayLauncherSound(engine::Device& device, std::string_view name) {
  if (const LauncherPanels* panels = LauncherPanels::Instance(device)) panels->PlaySound(name);
}

void PlayMenuButton(engine::Device& device) { PlayLauncherSound(device, "Menu Button"); }

}  // namespace tavro::game
