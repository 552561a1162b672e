#pragma once

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// The launcher's click sound "Menu Button", for taps on the economy screens;
// silent outside the launcher.
void PlayMenuButton(engine::Device& device);

}  // namespace tavro::game
