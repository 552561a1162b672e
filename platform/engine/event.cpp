/*
 * Moves and ends subscriptions. A move zeroes the old holder's id, so only the new holder
 * unsubscribes, and Reset skips a list that has already gone.
 */
#include "platform/engine/event.h"

namespace tavro::engine {

Subscription::Subscription(Subscription&& other) noexcept
    : source_(std::move(other.source_)), id_(std::exchange(other.id_, 0)) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    Reset();
    source_ = std::move(other.source_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void Subscription::Reset() {
  if (id_ != 0) {
    if (auto source = source_.lock()) source->Unsubscribe(id_);
  }
  source_.reset();
  id_ = 0;
}

}  // namespace tavro::engine
