#pragma once

#include <cstddef>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavro::sim {

// Compact JSON; a text that is not valid UTF-8 is written with replacement characters.
std::string CompactJson(const nlohmann::json& value);

// One thing a device saw, at a time of the run.
struct LoggedEvent {
  double t = 0.0;
  std::string dev;
  std::string ev;
  nlohmann::json fields = nlohmann::json::object();
};

// The run's event log: every device's events in the order they happened,
// optionally streamed to a file as one JSON object per line,
//   {"t": 12.350, "dev": "B", "ev": "room_prop", "key": "RoundState", "value": "BeforeRound"}
//
// Values the backend draws at random (player ids) would make two runs of the
// same scenario differ, so every text equal to a registered alias is written
// as the alias ("id:B") instead.
class EventLog {
 public:
  EventLog();
  ~EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // Streams every event from now on to the file (created or truncated).
  // Throws std::runtime_error naming the file when it cannot be written.
  void WriteTo(const std::string& path);

  void Add(double t, const std::string& dev, std::string ev, nlohmann::json fields);
  // Texts equal to `value` are logged as `alias` from now on.
  void AddAlias(const std::string& value, std::string alias);
  // The alias of a text, or the text itself.
  [[nodiscard]] std::string Alias(const std::string& value) const;
  // The value with every aliased text replaced, recursively.
  [[nodiscard]] nlohmann::json Aliased(nlohmann::json value) const;

  [[nodiscard]] const std::vector<LoggedEvent>& Events() const { return events_; }
  // Positions in Events() of one device's events, in order.
  [[nodiscard]] const std::vector<std::size_t>& OfDevice(const std::string& dev) const;

  // An event as its log line (without the newline).
  [[nodiscard]] static std::string Line(const LoggedEvent& event);

 private:
  std::vector<LoggedEvent> events_;
  std::map<std::string, std::vector<std::size_t>, std::less<>> byDevice_;
  std::map<std::string, std::string, std::less<>> aliases_;
  std::unique_ptr<std::ofstream> out_;
  std::string outPath_;
};

}  // namespace tavro::sim
