/*
 * Keeps the run's events in memory and, once WriteTo has succeeded, also writes each new one to a
 * file. Add replaces aliased texts before storing, so memory and file agree, and an alias must be
 * registered before the events that should show it. Events added before WriteTo are not written
 * afterwards.
 */
#include "apps/tavro/sim/event_log.h"

#include <stdexcept>

#include <fmt/format.h>

namespace tavro::sim {
std::string CompactJson(const nlohmann::json& value) {
  // An indent of -1 keeps the value on one line, which the one-object-per-line format needs.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

EventLog::EventLog() = default;
EventLog::~EventLog() = default;

void EventLog::WriteTo(const std::string& path) {
  auto out = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
  if (!*out) throw std::runtime_error("cannot write the event log to " + path);
  // The old stream is replaced after the new one has opened, so a failed call leaves the earlier
  // one in use.
  out_ = std::move(out);
  outPath_ = path;
}

void EventLog::Add(double t, const std::string& dev, std::string ev, nlohmann::json fields) {
  LoggedEvent event{t, dev, std::move(ev), Aliased(std::move(fields))};
  // Taken before the event is appended, the size is the position it will have.
  byDevice_[dev].push_back(events_.size());
  events_.push_back(std::move(event));
  if (out_) {
    *out_ << Line(events_.back()) << '\n';
    if (!*out_) throw std::runtime_error("writing the event log to " + outPath_ + " failed");
  }
}

void EventLog::AddAlias(const std::string& value, std::string alias) {
  // An alias for the empty text would replace every empty value in the log.
  if (!value.empty()) aliases_[value] = std::move(alias);
}

std::string EventLog::Alias(const std::string& value) const {
  const auto it = aliases_.find(value);
  return it != aliases_.end() ? it->second : value;
}

nlohmann::json EventLog::Aliased(nlohmann::json value) const {
  if (aliases_.empty()) return value;
  if (value.is_string()) return Alias(value.get<std::string>());
  if (value.is_array() || value.is_object()) {
    // For an object this visits the values and leaves the keys alone. Only whole texts match: with
    // "x7" aliased, "x7 joined" stays.
    for (auto& item : value) item = Aliased(std::move(item));
  }
  return value;
}

const std::vector<std::size_t>& EventLog::OfDevice(const std::string& dev) const {
  // Static, so the reference returned for an unknown device stays valid.
  static const std::vector<std::size_t> none;
  const auto it = byDevice_.find(dev);
  return it != byDevice_.end() ? it->second : none;
}

std::string EventLog::Line(const LoggedEvent& event) {
  std::string line =
      fmt::format("{{\"t\": {:.3f}, \"dev\": {}, \"ev\": {}", event.t, CompactJson(event.dev), CompactJson(event.ev));
  for (const auto& [key, value] : event.fields.items()) {
    // These names are already written at the front; a field of the same name would repeat the key.
    if (key == "t" || key == "dev" || key == "ev") continue;
    line += fmt::format(", {}: {}", CompactJson(key), CompactJson(value));
  }
  line += '}';
  return line;
}

}  // namespace tavro::sim
