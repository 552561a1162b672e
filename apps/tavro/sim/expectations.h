#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "apps/tavro/sim/scenario.h"

namespace tavro::sim {

class Harness;
struct LoggedEvent;

// Values compare as JSON, numbers by value (1 equals 1.0); gt and lt hold
// only between numbers.
bool JsonEqual(const nlohmann::json& a, const nlohmann::json& b);
bool Compare(Comparison op, const nlohmann::json& actual, const nlohmann::json& expected);

bool Matches(const LogMatcher& matcher, const LoggedEvent& event);

// Whether an expectation holds now ("not" applied), with what was seen.
struct Observation {
  bool holds = false;
  std::string detail;
};
Observation Observe(const Expectation& expectation, const Harness& harness);

}  // namespace tavro::sim
