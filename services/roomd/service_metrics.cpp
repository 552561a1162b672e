/*
 * Turns the room service's counters into text for a Prometheus scrape. The loop thread calls
 * Publish, which reads the service, works out per-second rates and stores one finished snapshot
 * under the mutex. Another thread takes a copy with Latest and can pass it to RenderPrometheus,
 * which touches no shared state. The window fields stay outside the lock because Publish alone
 * uses them.
 */
#include "services/roomd/service_metrics.h"

#include <fmt/format.h>

#include <iterator>

namespace tavro::roomd {
namespace {

// Points at text it does not own; the callers here pass string literals.
struct Series {
  const char* name;
  const char* type;
  const char* help;
};

// Written once per metric name, ahead of its samples. The help text goes out unescaped, so it must
// hold no line break or backslash.
void Header(std::string& out, const Series& series) {
  fmt::format_to(std::back_inserter(out), "# HELP {} {}\n# TYPE {} {}\n", series.name, series.help, series.name,
                 series.type);
}

// The value keeps the caller's type, so counters print as whole numbers and rates as decimals such
// as 62.5.
template <typename Value>
void Single(std::string& out, const Series& series, Value value) {
  Header(out, series);
  fmt::format_to(std::back_inserter(out), "{} {}\n", series.name, value);
}

}  // namespace

std::string RenderPrometheus(const ServiceMetrics& m) {
  std::string out;
  Single(out, {"tavro_roomd_rooms", "gauge", "Rooms open now."}, m.rooms);
  Single(out, {"tavro_roomd_connections", "gauge", "Connections, introduced or not."}, m.connections);
  Single(out, {"tavro_roomd_players", "gauge", "Connections that introduced themselves with an accepted hello."},
         m.players);
  Single(out, {"tavro_roomd_players_in_rooms", "gauge", "Players inside a room."}, m.playersInRooms);
  Single(out, {"tavro_roomd_messages_received_total", "counter", "Messages received from connections."},
         m.stats.messagesIn);
  Single(out, {"tavro_roomd_messages_sent_total", "counter", "Messages sent, one per receiver."}, m.stats.messagesOut);
  Single(out, {"tavro_roomd_voice_frames_received_total", "counter", "Voice frames taken within the voice budget."},
         m.stats.voiceFramesIn);
  Single(out, {"tavro_roomd_bytes_received_total", "counter", "UDP bytes received."}, m.bytesIn);
  Single(out, {"tavro_roomd_bytes_sent_total", "counter", "UDP bytes sent."}, m.bytesOut);
  Single(out, {"tavro_roomd_messages_received_per_second", "gauge", "Messages received over the last second."},
         m.messagesInPerSecond);
  Single(out, {"tavro_roomd_messages_sent_per_second", "gauge", "Messages sent over the last second."},
         m.messagesOutPerSecond);
  Single(out, {"tavro_roomd_bytes_received_per_second", "gauge", "UDP bytes received over the last second."},
         m.bytesInPerSecond);
  Single(out, {"tavro_roomd_bytes_sent_per_second", "gauge", "UDP bytes sent over the last second."},
         m.bytesOutPerSecond);

  // Metrics with a cause label call Header themselves: several samples share one header, which
  // Single would repeat.
  const Series dropped{"tavro_roomd_dropped_messages_total", "counter", "Messages dropped, by cause."};
  Header(out, dropped);
  const std::pair<const char*, std::uint64_t> drops[] = {
      {"oversized", m.stats.oversized},
      {"malformed", m.stats.malformed},
      {"over_rate", m.stats.overRate},
      {"room_over_rate", m.stats.roomOverRate},
      {"over_limit", m.stats.overLimit},
      {"not_master", m.stats.notMaster},
      {"voice_over_budget", m.stats.voiceOverBudget},
  };
  for (const auto& [cause, count] : drops) {
    // Doubled braces are fmt's escape for literal ones, as in name{cause="oversized"} 3.
    fmt::format_to(std::back_inserter(out), "{}{{cause=\"{}\"}} {}\n", dropped.name, cause, count);
  }

  const Series disconnects{"tavro_roomd_disconnects_total", "counter", "Connections ended, by cause."};
  Header(out, disconnects);
  // The index is both the enum value and the slot in closed, so the causes must run from 0 without
  // gaps.
  for (std::size_t i = 0; i < kCloseCauses; ++i) {
    fmt::format_to(std::back_inserter(out), "{}{{cause=\"{}\"}} {}\n", disconnects.name,
                   CauseName(static_cast<CloseCause>(i)), m.stats.closed[i]);
  }
  return out;
}

void MetricsBoard::Publish(const RoomService& service, std::uint64_t bytesIn, std::uint64_t bytesOut, double now) {
  const RoomServiceStats& stats = service.Stats();
  const Totals totals{stats.messagesIn, stats.messagesOut, bytesIn, bytesOut};
  // The first call only sets the baseline, so the rates stay 0 until a window of at least a second
  // has passed.
  if (!windowStart_) {
    windowStart_ = now;
    atWindowStart_ = totals;
  } else if (const double elapsed = now - *windowStart_; elapsed >= 1.0) {
    // Divides by the real length of the window: 100 messages in 1.25 s give 80 a second. The
    // totals are unsigned and must not shrink, or the difference would wrap to a huge number.
    const auto rate = [elapsed](std::uint64_t current, std::uint64_t then) {
      return static_cast<double>(current - then) / elapsed;
    };
    rates_.messagesIn = rate(totals.messagesIn, atWindowStart_.messagesIn);
    rates_.messagesOut = rate(totals.messagesOut, atWindowStart_.messagesOut);
    rates_.bytesIn = rate(totals.bytesIn, atWindowStart_.bytesIn);
    rates_.bytesOut = rate(totals.bytesOut, atWindowStart_.bytesOut);
    windowStart_ = now;
    atWindowStart_ = totals;
  }

  // Filled before the lock is taken. Calls within a window repeat the rates of the last finished
  // one.
  ServiceMetrics snapshot;
  snapshot.rooms = service.RoomCount();
  snapshot.connections = service.PeerCount();
  snapshot.players = service.IntroducedCount();
  snapshot.playersInRooms = service.PlayersInRooms();
  snapshot.stats = stats;
  snapshot.bytesIn = bytesIn;
  snapshot.bytesOut = bytesOut;
  snapshot.messagesInPerSecond = rates_.messagesIn;
  snapshot.messagesOutPerSecond = rates_.messagesOut;
  snapshot.bytesInPerSecond = rates_.bytesIn;
  snapshot.bytesOutPerSecond = rates_.bytesOut;
  const std::lock_guard lock(mutex_);
  latest_ = snapshot;
}

ServiceMetrics MetricsBoard::Latest() const {
  const std::lock_guard lock(mutex_);
  return latest_;
}

}  // namespace tavro::roomd
