/*
 * Decides per key whether a request may pass, using token buckets that refill from the time passed
 * in by the caller. Keys are spread over shards by hash, each with its own mutex, so keys in
 * different shards do not block each other.
 */
#include "services/backend/rate_limiter.h"

#include <algorithm>
#include <functional>

namespace tavro::backendsvc {

RateLimiter::RateLimiter(double perSecond) : RateLimiter(perSecond, perSecond) {}

// A burst below 1 would cap buckets under the one token a request costs, refusing everything.
RateLimiter::RateLimiter(double perSecond, double burst) : perSecond_(perSecond), burst_(std::max(1.0, burst)) {}

bool RateLimiter::Allow(const std::string& key, std::int64_t nowMillis) {
  if (perSecond_ <= 0) return true;
  Shard& shard = shards_[std::hash<std::string>{}(key) % shards_.size()];
  std::lock_guard lock(shard.mutex);
  if (nowMillis - shard.lastSweepMillis > 60'000) {
    // Buckets idle for a minute are full again; forgetting them changes nothing.
    std::erase_if(shard.buckets, [&](const auto& entry) { return nowMillis - entry.second.updatedMillis > 60'000; });
    shard.lastSweepMillis = nowMillis;
  }
  auto [it, inserted] = shard.buckets.try_emplace(key, Bucket{burst_, nowMillis});
  Bucket& bucket = it->second;
  if (!inserted) {
    // A time earlier than the last update counts as no time passed, so tokens never drop here.
    double elapsed = static_cast<double>(std::max<std::int64_t>(0, nowMillis - bucket.updatedMillis)) / 1000.0;
    bucket.tokens = std::min(burst_, bucket.tokens + elapsed * perSecond_);
    bucket.updatedMillis = nowMillis;
  }
  // A refusal costs nothing. At 2 per second, an empty bucket holds 0.5 after 250 ms and refuses,
  // then reaches 1 after another 250 ms and allows.
  if (bucket.tokens < 1.0) return false;
  bucket.tokens -= 1.0;
  return true;
}

}  // namespace tavro::backendsvc
