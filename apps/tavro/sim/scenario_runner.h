#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apps/tavro/sim/connected_services.h"
#include "apps/tavro/sim/scenario.h"

namespace tavro::game {
class OperationRegistry;
}

namespace tavro::sim {

struct RunOptions {
  std::filesystem::path contentRoot = "content";
  std::optional<std::string> logPath;     // the event log, one JSON object per line
  std::optional<ConnectTargets> connect;  // running services instead of embedded ones
  bool keepLogLines = false;              // also return the log's lines in the report
};

struct RunReport {
  std::vector<std::string> failures;  // failed expectations and actions, as printed
  int expectations = 0;               // expectations checked
  int actions = 0;                    // actions run
  std::int64_t frames = 0;
  double simulatedSeconds = 0.0;
  double wallSeconds = 0.0;
  std::vector<std::string> logLines;  // with keepLogLines

  [[nodiscard]] int ExitCode() const { return failures.empty() ? 0 : 1; }
};

// Runs a scenario on a fresh harness. Actions of one device run in file
// order, each once its time has come and the device is ready for it (a
// create waits for the connection to the room service, up to the scenario's
// action timeout). Expectations are checked at their time, or through their
// window. The run ends after the last step. Exceptions from the game or the
// services propagate.
RunReport RunScenario(const Scenario& scenario, const game::OperationRegistry& operations, const RunOptions& options);

}  // namespace tavro::sim
