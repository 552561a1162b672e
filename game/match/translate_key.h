#pragma once

#include <string>
#include <string_view>

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// The device's localized text for a key: empty for an empty key, the key
// itself on a device without a localization store.
std::string TranslateKey(const engine::Device& device, std::string_view key);

}  // namespace tavro::game
