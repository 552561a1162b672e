/*
 * Keeps delayed actions in reusable slots, while a timer queue orders their due times and carries
 * the slot number as payload. Schedule fills a slot and RunDue empties it.
 */
#include "platform/engine/delay_queue.h"

#include <cmath>
#include <stdexcept>

namespace tavro::engine {

void DelayQueue::Schedule(double now, double seconds, std::function<void()> action) {
  if (std::isnan(seconds)) throw std::invalid_argument("delayed call scheduled with a delay that is not a number");
  if (!action) throw std::invalid_argument("delayed call scheduled without an action");
  std::uint32_t slot = 0;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
    actions_[slot] = std::move(action);
  } else {
    slot = static_cast<std::uint32_t>(actions_.size());
    actions_.push_back(std::move(action));
  }
  queue_.Push(now + (seconds > 0.0 ? seconds : 0.0), slot);
}

void DelayQueue::RunDue(double now) {
  // Calls scheduled by a running action get sequence numbers from this limit on, so even a zero
  // delay waits for the next run.
  const std::uint64_t limit = queue_.nextSequence();
  TimerQueue::Entry entry{};
  while (queue_.PopDue(now, limit, entry)) {
    const auto slot = static_cast<std::uint32_t>(entry.payload);
    // Moved out and its slot freed before the call, because the action may itself schedule, which
    // can reuse the slot or reallocate actions_, or call Clear.
    std::function<void()> action = std::move(actions_[slot]);
    actions_[slot] = nullptr;
    freeSlots_.push_back(slot);
    action();
  }
}

void DelayQueue::Clear() {
  queue_.Clear();
  actions_.clear();
  freeSlots_.clear();
}

void DelayQueue::Reserve(std::size_t count) {
  queue_.Reserve(count);
  actions_.reserve(count);
  freeSlots_.reserve(count);
}

}  // namespace tavro::engine
