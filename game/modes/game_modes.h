#pragma once

#include <memory>

namespace tavro::engine {
class Device;
}

namespace tavro::game {

struct ModeAssets;

// Registers on the device the rule object of every mode that has rules of
// its own, over the modes' tunables, and the templates of their HUDs; the
// other modes play with the base rules.
void RegisterGameModes(engine::Device& device, std::shared_ptr<const ModeAssets> assets);

}  // namespace tavro::game
