#include "game/economy/menu_sound.h"

#include <string>

#include "game/economy/launcher_panels.h"
#include "game/match/sound_table.h"

namespace tavro::game {

void PlayLauncherSound(engine::Device& device, std::string_view name) {
  SoundTable::Of(device).PlaySound(std::string(name));
}

void PlayMenuButton(engine::Device& device) {
  if (LauncherPanels::Instance(device) != nullptr) PlayLauncherSound(device, "Menu Button");
}

}  // namespace tavro::game
