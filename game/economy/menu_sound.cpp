#include "game/economy/menu_sound.h"

#include "game/economy/launcher_panels.h"

namespace tavro::game {

void PlayMenuButton(engine::Device& device) {
  if (const LauncherPanels* panels = LauncherPanels::Instance(device)) panels->PlaySound("Menu Button");
}

}  // namespace tavro::game
