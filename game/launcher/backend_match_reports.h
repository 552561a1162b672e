#pragma once

#include <string>

#include "game/match/match_backend.h"

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// The match's played-minute and result reports, sent through the device's
// backend facade.
class BackendMatchReports final : public MatchBackend {
 public:
  explicit BackendMatchReports(engine::Device& device) : device_(&device) {}

  void AddPlayedTime(const std::string& game) override;
  void FinishGame(const std::string& game, const std::string& status) override;

 private:
  engine::Device* device_;
};

}  // namespace tavro::game
