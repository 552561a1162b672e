#pragma once

#include "bench/roomd_load/load_plan.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavro::roomd_load {

struct Percentiles {
  double p50Ms = 0;
  double p99Ms = 0;
  std::size_t samples = 0;
};

// Nearest-rank percentiles; zeros for no samples.
Percentiles PercentilesOf(std::vector<double> samples);

// One run's figures, every worker's merged.
struct RunFigures {
  int rooms = 0;
  int clientsPerRoom = 0;
  int processes = 0;
  Traffic traffic;
  int clients = 0;
  int inRooms = 0;
  int failed = 0;
  std::vector<std::string> failures;
  Percentiles service;
  Percentiles echo;
  std::uint64_t serviceProbesSent = 0;
  std::uint64_t echoProbesSent = 0;
  std::uint64_t messagesIn = 0;   // what the clients sent the service in the window
  std::uint64_t messagesOut = 0;  // what the service delivered to them
  std::uint64_t bytesDown = 0;    // UDP payload
  std::uint64_t datagramsDown = 0;
  double windowSeconds = 0;
  std::optional<double> serviceCpuSeconds;  // utime + stime of the service over the window

  double AddedP50Ms() const { return service.p50Ms - echo.p50Ms; }
  double AddedP99Ms() const { return service.p99Ms - echo.p99Ms; }
  double DownBytesPerClientPerSecond() const;
  // With the IP and UDP headers of every datagram.
  double DownWireBytesPerClientPerSecond() const;
  std::optional<double> ServiceCores() const;
  std::optional<double> CpuMsPerThousandMessages() const;
  std::optional<double> ClientsPerCore() const;
};

RunFigures Merge(const std::vector<WorkerFigures>& workers);

// The lines a worker writes to its parent.
std::string ReadinessJson(const WorkerFigures& figures);
std::string ToJson(const WorkerFigures& figures);
// Throws std::runtime_error when `line` is not a worker's figures.
WorkerFigures WorkerFiguresFromJson(const std::string& line);

std::string RunJson(const RunFigures& run);
std::string RunTable(const RunFigures& run);

}  // namespace tavro::roomd_load
