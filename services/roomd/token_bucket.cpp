/*
 * Tokens are refilled from the elapsed time whenever a caller asks, so no timer is needed.
 */
#include "services/roomd/token_bucket.h"

#include <algorithm>

namespace tavro::roomd {

void TokenBucket::Refill(double now) {
  // A step back in time adds nothing and keeps last_, so no span is credited twice.
  if (now > last_) {
    tokens_ = std::min(capacity_, tokens_ + (now - last_) * rate_);
    last_ = now;
  }
}

bool TokenBucket::CanTake(double amount, double now) {
  Refill(now);
  return tokens_ >= amount;
}

bool TokenBucket::TryTake(double amount, double now) {
  if (!CanTake(amount, now)) return false;
  tokens_ -= amount;
  return true;
}

}  // namespace tavro::roomd
