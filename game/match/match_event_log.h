#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/event.h"

namespace tavro::game {

struct MatchEvent;

// The per-device record of match events that the scenario runner and tests
// read. The game appends; observers subscribe to OnEvent.
class MatchEventLog {
 public:
  MatchEventLog();
  ~MatchEventLog();
  MatchEventLog(const MatchEventLog&) = delete;
  MatchEventLog& operator=(const MatchEventLog&) = delete;

  // Where event times come from; by default the current device's game time
  // (0 without a device). A run of many devices that joined at different
  // moments sets one shared clock.
  void SetTimeSource(std::function<double()> now) { now_ = std::move(now); }

  // Appends an event stamped by the time source.
  void Append(std::string kind, nlohmann::json fields);

  const std::vector<MatchEvent>& Events() const { return events_; }
  // Events of one kind, in order.
  std::vector<MatchEvent> OfKind(std::string_view kind) const;
  void Clear();

  // The event as one line of the event log: {"t": .., "ev": .., fields...}.
  static nlohmann::json ToJson(const MatchEvent& event);

  engine::Event<const MatchEvent&> OnEvent;

 private:
  std::vector<MatchEvent> events_;
  std::function<double()> now_;
};

// The current device's log, created on first use; null without a current device.
MatchEventLog* CurrentMatchEventLog();

// Appends to the current device's log when there is one.
void LogMatchEvent(std::string kind, nlohmann::json fields);
// The same for an event without fields.
void LogMatchEvent(std::string kind);

}  // namespace tavro::game
