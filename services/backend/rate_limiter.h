#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tavro::backendsvc {

// Token buckets by key (a player id or an address): `perSecond` requests a
// second with bursts of up to one second's worth. A rate of 0 allows all.
class RateLimiter {
 public:
  explicit RateLimiter(double perSecond);
  // The same with bursts of up to `burst` requests.
  RateLimiter(double perSecond, double burst);
  bool Allow(const std::string& key, std::int64_t nowMillis);

 private:
  struct Bucket {
    double tokens = 0;
    std::int64_t updatedMillis = 0;
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, Bucket> buckets;
    std::int64_t lastSweepMillis = 0;
  };
  double perSecond_;
  double burst_;
  std::array<Shard, 16> shards_;
};

}  // namespace tavro::backendsvc
