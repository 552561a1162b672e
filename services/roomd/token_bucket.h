#pragma once

namespace tavro::roomd {

// Allows `rate` units per second with bursts up to `capacity`; starts full.
class TokenBucket {
 public:
  TokenBucket(double rate, double capacity) : rate_(rate), capacity_(capacity), tokens_(capacity) {}

  // Takes `amount` when that many tokens are there at time `now` (seconds).
  bool TryTake(double amount, double now);
  // Whether `amount` could be taken at `now`, without taking it.
  bool CanTake(double amount, double now);

 private:
  void Refill(double now);

  double rate_;
  double capacity_;
  double tokens_;
  double last_ = 0;
};

}  // namespace tavro::roomd
