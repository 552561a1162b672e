#include "services/backend/metrics.h"

#include <fmt/format.h>

namespace tavro::backendsvc {

Metrics::Metrics(const std::vector<RouteLabel>& routes) {
  for (const auto& label : routes) {
    routes_.push_back(std::make_unique<Route>());
    routes_.back()->labels = fmt::format("method=\"{}\",route=\"{}\"", label.method, label.route);
  }
}

void Metrics::Record(std::size_t route, int status, double seconds) {
  Route& r = *routes_.at(route);
  std::size_t slot = kStatuses.size() - 1;
  for (std::size_t i = 0; i + 1 < kStatuses.size(); ++i) {
    if (kStatuses[i] == status) slot = i;
  }
  r.statuses[slot].fetch_add(1, std::memory_order_relaxed);
  for (std::size_t i = 0; i < kBuckets.size(); ++i) {
    if (seconds <= kBuckets[i]) r.buckets[i].fetch_add(1, std::memory_order_relaxed);
  }
  r.count.fetch_add(1, std::memory_order_relaxed);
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
    out += fmt::format("tavro_backend_request_duration_seconds_bucket{{{},le=\"+Inf\"}} {}\n", route->labels, count);
    out += fmt::format("tavro_backend_request_duration_seconds_sum{{{}}} {}\n", route->labels,
                       static_cast<double>(route->sumMicros.load(std::memory_order_relaxed)) / 1e6);
    out += fmt::format("tavro_backend_request_duration_seconds_count{{{}}} {}\n", route->labels, count);
  }
  return out;
}

}  // namespace tavro::backendsvc
