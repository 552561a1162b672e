#include "services/backend/metrics.h"

#include <fmt/format.h>

namespace tavro::backendsvc {

void Metrics::Record(const std::string& route, int status, double seconds) {
    std::lock_guard lock(mutex_);
    ++counts_[{route, status}];
    Histogram& histogram = latencies_[route];
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
        if (seconds <= kBuckets[i]) ++histogram.buckets[i];
    }
    ++histogram.count;
    histogram.sum += seconds;
}

std::string Metrics::RenderPrometheus() const {
    std::lock_guard lock(mutex_);
    std::string out;
    out += "# HELP tavro_backend_requests_total Requests answered, by route and HTTP status.\n";
    out += "# TYPE tavro_backend_requests_total counter\n";
    for (const auto& [key, count] : counts_) {
        out += fmt::format("tavro_backend_requests_total{{route=\"{}\",status=\"{}\"}} {}\n", key.first, key.second, count);
    }
    out += "# HELP tavro_backend_request_duration_seconds Time to answer a request, by route.\n";
    out += "# TYPE tavro_backend_request_duration_seconds histogram\n";
    for (const auto& [route, histogram] : latencies_) {
        for (std::size_t i = 0; i < kBuckets.size(); ++i) {
            out += fmt::format("tavro_backend_request_duration_seconds_bucket{{route=\"{}\",le=\"{}\"}} {}\n", route,
                               kBuckets[i], histogram.buckets[i]);
        }
        out += fmt::format("tavro_backend_request_duration_seconds_bucket{{route=\"{}\",le=\"+Inf\"}} {}\n", route,
                           histogram.count);
        out += fmt::format("tavro_backend_request_duration_seconds_sum{{route=\"{}\"}} {}\n", route, histogram.sum);
        out += fmt::format("tavro_backend_request_duration_seconds_count{{route=\"{}\"}} {}\n", route, histogram.count);
    }
    return out;
}

}  // namespace tavro::backendsvc
