#pragma once

#include "services/roomd/room_service.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace tavro::roomd {

// One look at the service, as the metrics endpoint shows it.
struct ServiceMetrics {
  std::size_t rooms = 0;
  std::size_t connections = 0;  // introduced or not
  std::size_t players = 0;      // connections that introduced themselves
  std::size_t playersInRooms = 0;
  RoomServiceStats stats;
  std::uint64_t bytesIn = 0;
  std::uint64_t bytesOut = 0;
  // Rates over the last whole second.
  double messagesInPerSecond = 0;
  double messagesOutPerSecond = 0;
  double bytesInPerSecond = 0;
  double bytesOutPerSecond = 0;
};

// `metrics` in the Prometheus text format.
std::string RenderPrometheus(const ServiceMetrics& metrics);

// Hands snapshots from the service loop to the metrics listener's thread: the
// loop publishes, the listener reads, and neither waits longer than a copy.
class MetricsBoard {
 public:
  // On the service loop: a snapshot at service time `now` (seconds).
  void Publish(const RoomService& service, std::uint64_t bytesIn, std::uint64_t bytesOut, double now);
  // On any thread: the latest snapshot.
  ServiceMetrics Latest() const;

 private:
  struct Totals {
    std::uint64_t messagesIn = 0;
    std::uint64_t messagesOut = 0;
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
  };

  struct Rates {
    double messagesIn = 0;
    double messagesOut = 0;
    double bytesIn = 0;
    double bytesOut = 0;
  };

  // Loop thread only: where the current one-second window began, and the
  // rates of the last whole one.
  std::optional<double> windowStart_;
  Totals atWindowStart_;
  Rates rates_;

  mutable std::mutex mutex_;
  ServiceMetrics latest_;
};

}  // namespace tavro::roomd
