#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tavro::game {

// One observable thing the match did on a device: a kind ("round_state",
// "spawn", "rpc", "status", ...) and its fields, stamped with game time.
struct MatchEvent {
  double t = 0.0;
  std::string ev;
  nlohmann::json fields = nlohmann::json::object();
};

}  // namespace tavro::game
