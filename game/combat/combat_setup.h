#pragma once

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// Combat on a device: hit zones on every networked character, the impact-mark
// pool in every match scene, the damage ceiling of explosions, and the weapons
// (managers, weapon HUD, automatic shooting, the held-weapon ceiling).
void RegisterCombat(engine::Device& device);

}  // namespace tavro::game
