#pragma once

#include <string_view>

namespace tavro::engine {
class Device;
}

namespace tavro::game {

class LauncherPanels;
class OperationRegistry;

// The economy screens' operations for scripts, e.g. "LauncherPanels.OpenPanel".
void RegisterEconomyOperations(OperationRegistry& registry);

// The device's launcher panels; std::runtime_error naming the operation
// when the device shows no launcher.
LauncherPanels& LauncherPanelsOf(engine::Device& device, std::string_view operation);

}  // namespace tavro::game
