#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/engine/event.h"

namespace tavro::engine {
class Device;
}

namespace tavro::game {

class PlayerNetworkController;

// The most damage one DoDamage from a sender can carry: every peer refuses a
// call above it, so a modified client cannot deal damage no play produces.
// Damage sources register how much they can deal for a sender (the held
// weapon, explosions, mode and scene sources); the ceiling is the largest
// answer, and a call no source answers for is refused.
class DamageCeiling {
 public:
  // How much this source lets `sender` deal in one call with `weapon` text;
  // none when the source does not apply.
  using Source = std::function<std::optional<int>(const PlayerNetworkController& sender, std::string_view weapon)>;

  static DamageCeiling& Of(engine::Device& device);

  DamageCeiling();

  // The source stays registered until the subscription is dropped.
  [[nodiscard]] engine::Subscription Add(Source source);
  [[nodiscard]] std::optional<int> MaxHit(const PlayerNetworkController& sender, std::string_view weapon) const;

 private:
  // Outlived by subscriptions that are dropped after the device.
  class Sources;
  std::shared_ptr<Sources> sources_;
};

}  // namespace tavro::game
