#pragma once

#include <cstdint>
#include <optional>

namespace tavro::sim {

// The embedded backend's advert caps a scenario sets ("backend" member);
// those left unset keep the service's defaults.
struct EmbeddedBackendSettings {
  std::optional<int> advertRewardsPerHour;
  std::optional<int> advertRewardsPerDay;
  std::optional<std::int64_t> advertMinGapSeconds;

  [[nodiscard]] bool Empty() const { return !advertRewardsPerHour && !advertRewardsPerDay && !advertMinGapSeconds; }
};

}  // namespace tavro::sim
