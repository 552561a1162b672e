#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace tavro::backendsvc {

// Request counts by route and status, and latency histograms by route, in the
// Prometheus text format.
class Metrics {
public:
    void Record(const std::string& route, int status, double seconds);
    std::string RenderPrometheus() const;

private:
    static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                        0.05,   0.1,   0.25,   0.5,   1.0,  2.5};
    struct Histogram {
        std::array<std::uint64_t, kBuckets.size()> buckets{};
        std::uint64_t count = 0;
        double sum = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, std::uint64_t> counts_;
    std::map<std::string, Histogram> latencies_;
};

}  // namespace tavro::backendsvc
