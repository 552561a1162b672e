/*
 * Counts play reports, play records and answered requests in atomics and renders them as
 * Prometheus text. Metrics receives its routes once, and Record addresses a route by its index in
 * that list; PlayCounters takes in whole tallies. Rendering loads each atomic separately, so a
 * scrape under traffic may catch a request half recorded. Metrics appends the text of the
 * PlayCounters it refers to, which must therefore outlive it.
 */
#include "services/backend/metrics.h"

#include <fmt/format.h>

namespace tavro::backendsvc {

void PlayCounters::Add(const PlayTally& tally) {
  for (std::size_t kind = 0; kind < reports_.size(); ++kind) {
    for (std::size_t outcome = 0; outcome < reports_[kind].size(); ++outcome) {
      // Skipping zeros spares an atomic write for each cell the transaction did not touch.
      if (tally.reports[kind][outcome]) reports_[kind][outcome].fetch_add(tally.reports[kind][outcome]);
    }
  }
  for (std::size_t outcome = 0; outcome < records_.size(); ++outcome) {
    if (tally.records[outcome]) records_[outcome].fetch_add(tally.records[outcome]);
  }
}

std::uint64_t PlayCounters::Reports(PlayReportKind kind, PlayReportOutcome outcome) const {
  return reports_[static_cast<std::size_t>(kind)][static_cast<std::size_t>(outcome)].load();
}

std::string PlayCounters::RenderPrometheus() const {
  // These names are matched to the enumerators by position: Finish is 0, so "finish" comes first.
  // A reordered or added enumerator needs the same change here and in the array sizes.
  static constexpr std::array<const char*, 2> kKinds = {"finish", "minute"};
  static constexpr std::array<const char*, 4> kOutcomes = {"paid", "held", "settled", "unmatched"};
  static constexpr std::array<const char*, 3> kRecordOutcomes = {"accepted", "duplicate", "rejected"};
  std::string out;
  out += "# HELP tavro_backend_play_reports_total Match and played-minute reports, by what became of them.\n";
  out += "# TYPE tavro_backend_play_reports_total counter\n";
  for (std::size_t kind = 0; kind < kKinds.size(); ++kind) {
    for (std::size_t outcome = 0; outcome < kOutcomes.size(); ++outcome) {
      // Doubled braces are literal braces to fmt. Cells at zero are written too, so each series is
      // present from the first scrape.
      out += fmt::format("tavro_backend_play_reports_total{{kind=\"{}\",outcome=\"{}\"}} {}\n", kKinds[kind],
                         kOutcomes[outcome], reports_[kind][outcome].load(std::memory_order_relaxed));
    }
  }
  out += "# HELP tavro_backend_play_records_total Play records delivered by the room service, by outcome.\n";
  out += "# TYPE tavro_backend_play_records_total counter\n";
  for (std::size_t outcome = 0; outcome < kRecordOutcomes.size(); ++outcome) {
    out += fmt::format("tavro_backend_play_records_total{{outcome=\"{}\"}} {}\n", kRecordOutcomes[outcome],
                       records_[outcome].load(std::memory_order_relaxed));
  }
  return out;
}

Metrics::Metrics(const std::vector<RouteLabel>& routes, const PlayCounters& play) : play_(play) {
  for (const auto& label : routes) {
    // Route holds atomics, which can be neither copied nor moved, so the vector stores pointers
    // and can still grow.
    routes_.push_back(std::make_unique<Route>());
    routes_.back()->labels = fmt::format("method=\"{}\",route=\"{}\"", label.method, label.route);
  }
}

void Metrics::Record(std::size_t route, int status, double seconds) {
  // at() throws std::out_of_range for an index outside the list given to the constructor.
  Route& r = *routes_.at(route);
  // The last slot collects statuses that are not in the list: 200 goes to slot 0, while 418
  // matches nothing and stays in slot 11, rendered as "other".
  std::size_t slot = kStatuses.size() - 1;
  for (std::size_t i = 0; i + 1 < kStatuses.size(); ++i) {
    if (kStatuses[i] == status) slot = i;
  }
  r.statuses[slot].fetch_add(1, std::memory_order_relaxed);
  for (std::size_t i = 0; i < kBuckets.size(); ++i) {
    // Buckets are cumulative, as a Prometheus histogram requires: 0.03 s counts in 0.05 and the
    // five larger ones. A request slower than 2.5 s is in none of them and shows only under +Inf.
    if (seconds <= kBuckets[i]) r.buckets[i].fetch_add(1, std::memory_order_relaxed);
  }
  r.count.fetch_add(1, std::memory_order_relaxed);
  // The sum is kept in whole microseconds so that an integer atomic can hold it: 0.25 s adds
  // 250000, and rendering divides by 1e6 again.
  r.sumMicros.fetch_add(static_cast<std::uint64_t>(seconds * 1e6), std::memory_order_relaxed);
}

std::string Metrics::RenderPrometheus() const {
  std::string out;
  out += "# HELP tavro_backend_requests_total Requests answered, by route and HTTP status.\n";
  out += "# TYPE tavro_backend_requests_total counter\n";
  for (const auto& route : routes_) {
    for (std::size_t i = 0; i < kStatuses.size(); ++i) {
      std::uint64_t count = route->statuses[i].load(std::memory_order_relaxed);
      if (count == 0) continue;
      std::string status = kStatuses[i] == 0 ? "other" : std::to_string(kStatuses[i]);
      out += fmt::format("tavro_backend_requests_total{{{},status=\"{}\"}} {}\n", route->labels, status, count);
    }
  }
  out += "# HELP tavro_backend_request_duration_seconds Time to answer a request, by route.\n";
  out += "# TYPE tavro_backend_request_duration_seconds histogram\n";
  for (const auto& route : routes_) {
    std::uint64_t count = route->count.load(std::memory_order_relaxed);
    if (count == 0) continue;
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
      out += fmt::format("tavro_backend_request_duration_seconds_bucket{{{},le=\"{}\"}} {}\n", route->labels,
                         kBuckets[i], route->buckets[i].load(std::memory_order_relaxed));
    }
    // The +Inf bucket must equal the count, so both lines print the one value loaded above.
    out += fmt::format("tavro_backend_request_duration_seconds_bucket{{{},le=\"+Inf\"}} {}\n", route->labels, count);
    out += fmt::format("tavro_backend_request_duration_seconds_sum{{{}}} {}\n", route->labels,
                       static_cast<double>(route->sumMicros.load(std::memory_order_relaxed)) / 1e6);
    out += fmt::format("tavro_backend_request_duration_seconds_count{{{}}} {}\n", route->labels, count);
  }
  out += play_.RenderPrometheus();
  return out;
}

}  // namespace tavro::backendsvc
