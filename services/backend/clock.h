#pragma once

#include <atomic>
#include <cstdint>

namespace tavro::backendsvc {

// Wall time in milliseconds since the Unix epoch. Injected so that tests of
// expiry, lockout and rate limits move time instead of sleeping.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t NowMillis() const = 0;
  std::int64_t NowSeconds() const { return NowMillis() / 1000; }
};

class SystemClock final : public Clock {
 public:
  std::int64_t NowMillis() const override;
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t startMillis) : now_(startMillis) {}
  std::int64_t NowMillis() const override { return now_.load(); }
  void AdvanceMillis(std::int64_t delta) { now_ += delta; }
  void AdvanceSeconds(std::int64_t delta) { now_ += delta * 1000; }

 private:
  std::atomic<std::int64_t> now_;
};

}  // namespace tavro::backendsvc
