#pragma once

#include <string>

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// Registers the template of a gun lying in the world after a drop: a rigid
// body with a collider tagged "WeaponPickUp" on the pickup layer, where the
// look ray finds it. The murder rules name each copy with its list index.
void RegisterMurderDroppedGunTemplate(engine::Device& device, const std::string& name);

}  // namespace tavro::game
