/*
 * Stamps match events with a time, stores them in order and tells subscribers. LogMatchEvent finds
 * or creates the current device's log and calls Append on it; without a current device the event
 * is dropped.
 */
#include "game/match/match_event_log.h"

#include "game/match/match_event.h"

#include "platform/engine/device.h"
#include "platform/engine/time.h"

namespace tavro::game {

// Defined here, where MatchEvent is complete: the header only declares it, and the event vector
// needs the full type.
MatchEventLog::MatchEventLog() = default;
MatchEventLog::~MatchEventLog() = default;

void MatchEventLog::Clear() { events_.clear(); }

void MatchEventLog::Append(std::string kind, nlohmann::json fields) {
  MatchEvent event;
  if (now_) {
    event.t = now_();
  } else if (const auto* device = engine::Device::CurrentOrNull()) {
    event.t = device->clock().time();
  }
  event.ev = std::move(kind);
  event.fields = std::move(fields);
  events_.push_back(std::move(event));
  // Raised after the push, so a subscriber that reads Events() already finds this event there.
  OnEvent.Raise(events_.back());
}

std::vector<MatchEvent> MatchEventLog::OfKind(std::string_view kind) const {
  std::vector<MatchEvent> found;
  for (const auto& event : events_) {
    if (event.ev == kind) found.push_back(event);
  }
  return found;
}

nlohmann::json MatchEventLog::ToJson(const MatchEvent& event) {
  nlohmann::json line = {{"t", event.t}, {"ev", event.ev}};
  // Fields land beside t and ev, so a field with either name replaces that value.
  for (const auto& [key, value] : event.fields.items()) line[key] = value;
  return line;
}

MatchEventLog* CurrentMatchEventLog() {
  auto* device = engine::Device::CurrentOrNull();
  if (device == nullptr) return nullptr;
  if (auto* log = device->Find<MatchEventLog>()) return log;
  return &device->Emplace<MatchEventLog>();
}

void LogMatchEvent(std::string kind, nlohmann::json fields) {
  if (auto* log = CurrentMatchEventLog()) log->Append(std::move(kind), std::move(fields));
}

void LogMatchEvent(std::string kind) { LogMatchEvent(std::move(kind), nlohmann::json::object()); }

}  // namespace tavro::game
