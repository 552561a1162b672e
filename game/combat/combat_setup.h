#pragma once

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// The health and projectile side of combat on a device: hit zones on every
// networked character, the impact-mark pool in every match scene, and the
// damage ceilings of explosions and the non-weapon damage requests.
void InstallDamageAndProjectiles(engine::Device& device);

}  // namespace tavro::game
