#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavro::backendsvc {

enum class PlayReportKind { Finish, Minute };
// Paid at once, held for a record still to come, paid from the hold, or
// dropped from the hold with no record matching in time.
enum class PlayReportOutcome { Paid, Held, Settled, Unmatched };
enum class PlayRecordOutcome { Accepted, Duplicate, Rejected };

// What one transaction did with reports and records; added to the counters
// only once it has committed, so that a retried transaction counts once.
struct PlayTally {
  std::array<std::array<std::uint64_t, 4>, 2> reports{};
  std::array<std::uint64_t, 3> records{};
  void Add(PlayReportKind kind, PlayReportOutcome outcome, std::uint64_t count = 1) {
    reports[static_cast<std::size_t>(kind)][static_cast<std::size_t>(outcome)] += count;
  }
  void Add(PlayRecordOutcome outcome, std::uint64_t count) { records[static_cast<std::size_t>(outcome)] += count; }
};

// Running totals of the play reports ("FinishGame", "AddPlayedTime") and the
// play records the room service delivered.
class PlayCounters {
 public:
  void Add(const PlayTally& tally);
  std::uint64_t Reports(PlayReportKind kind, PlayReportOutcome outcome) const;
  std::string RenderPrometheus() const;

 private:
  std::array<std::array<std::atomic<std::uint64_t>, 4>, 2> reports_{};
  std::array<std::atomic<std::uint64_t>, 3> records_{};
};

// Request counts by route and status, and latency histograms by route, in the
// Prometheus text format. The routes are fixed at construction; recording is
// lock-free so it costs nothing measurable on the hot path.
class Metrics {
 public:
  struct RouteLabel {
    std::string method;
    std::string route;
  };
  Metrics(const std::vector<RouteLabel>& routes, const PlayCounters& play);
  void Record(std::size_t route, int status, double seconds);
  std::string RenderPrometheus() const;

 private:
  static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                      0.05,   0.1,   0.25,   0.5,   1.0,  2.5};
  static constexpr std::array<int, 12> kStatuses = {200, 400, 401, 403, 404, 405, 409, 413, 429, 500, 503, 0};
  struct Route {
    std::string labels;  // the Prometheus label pairs of the route
    std::array<std::atomic<std::uint64_t>, kStatuses.size()> statuses{};
    std::array<std::atomic<std::uint64_t>, kBuckets.size()> buckets{};
    std::atomic<std::uint64_t> count{0};
    std::atomic<std::uint64_t> sumMicros{0};
  };
  std::vector<std::unique_ptr<Route>> routes_;
  const PlayCounters& play_;
};

}  // namespace tavro::backendsvc
