#pragma once

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// Gives the device its weapons: every match scene gets the weapon HUD and
// automatic shooting, every networked character a weapon manager with its
// sync, and the damage ceiling learns what a held weapon can deal. Once per
// device; a second call changes nothing.
void RegisterWeapons(engine::Device& device);

}  // namespace tavro::game
