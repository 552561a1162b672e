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

// Throws std::runtime_error: "<operation> needs <needs>".
[[noreturn]] void ThrowLauncherScreenMissing(std::string_view operation, std::string_view needs);

// The device's launcher screen of that type (Shop, Deals, Inventory, ...);
// std::runtime_error naming the operation when the device has none.
template <class Screen>
Screen& LauncherScreenOf(engine::Device& device, std::string_view operation, std::string_view needs = "the launcher") {
  Screen* screen = Screen::Instance(device);
  if (screen == nullptr) ThrowLauncherScreenMissing(operation, needs);
  return *screen;
}

// The device's launcher panels; std::runtime_error naming the operation
// when the device shows no launcher.
LauncherPanels& LauncherPanelsOf(engine::Device& device, std::string_view operation);

}  // namespace tavro::game
