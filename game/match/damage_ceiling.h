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
// answer, and a call no source answers for is refused. Scene traps and
// catchers only ever hurt the sender's own character, so their sources answer
// for nothing else.
class DamageCeiling {
 public:
  // How much this source lets `sender` deal in one call with `weapon` text;
  // none when the source does not apply.
  using Source = std::function<std::optional<int>(const PlayerNetworkController& sender, std::string_view weapon)>;

  // Whose damage a source answers for.
  enum class Victims { Anyone, SenderItself };

  static DamageCeiling& Of(engine::Device& device);

  DamageCeiling();

  // The source stays registered until the subscription is dropped.
  [[nodiscard]] engine::Subscription Add(Source source, Victims victims = Victims::Anyone);
  // `selfInflicted`: the call hurts the sender's own character.
  [[nodiscard]] std::optional<int> MaxHit(const PlayerNetworkController& sender, std::string_view weapon,
                                          bool selfInflicted) const;

 private:
  // Outlived by subscriptions that are dropped after the device.
  class Sources;
  std::shared_ptr<Sources> sources_;
};

}  // namespace tavro::game
