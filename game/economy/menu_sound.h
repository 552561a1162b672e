#pragma once

#include <string_view>

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// An interface sound of the launcher ("List Button", ...) from the device's
// sound table; silent outside the launcher.
void PlayLauncherSound(engine::Device& device, std::string_view name);

// The launcher's click sound "Menu Button", for taps on the economy screens;
// silent outside the launcher.
void PlayMenuButton(engine::Device& device);

}  // namespace tavro::game
