#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "game/launcher/game_operations.h"
#include "game/launcher/operation_args.h"

namespace tavro::engine {
class Device;
}

namespace tavro::game {

class LauncherPanels;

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

// One argument of a scripted call as the screen's operation takes it.
template <class T>
T ScreenActionArgument(const OperationArgs& args, std::size_t i) {
  if constexpr (std::is_same_v<T, int>) {
    return args.Int(i);
  } else {
    static_assert(std::is_same_v<T, std::string>, "screen actions take integers and texts");
    return args.String(i);
  }
}

// Adds `name` as a scripted call of `action` on the device's screen of that
// type, with the action's own arguments (none, integers or texts) read from
// the call in order.
template <class Screen, class... Params>
void AddScreenAction(OperationRegistry& registry, const std::string& name, std::string signature,
                     void (Screen::*action)(Params...), std::string_view needs = "the launcher") {
  registry.Add(name, std::move(signature),
               [name, action, needs = std::string(needs)](engine::Device& device, const nlohmann::json& json) {
                 const OperationArgs args(name, json, sizeof...(Params));
                 Screen& screen = LauncherScreenOf<Screen>(device, name, needs);
                 [&]<std::size_t... I>(std::index_sequence<I...>) {
                   (screen.*action)(ScreenActionArgument<std::decay_t<Params>>(args, I)...);
                 }
                 (std::index_sequence_for<Params...>{});
               });
}

}  // namespace tavro::game
