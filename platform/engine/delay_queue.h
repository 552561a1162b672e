#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/engine/timer_queue.h"

namespace tavro::engine {

// One-shot delayed calls. A call runs once, on the first frame whose time
// reaches its due time; calls due at the same time run in the order they were
// scheduled, and a call scheduled while calls are running waits for the next
// frame. There is no cancelling a single call; Clear drops all pending ones
// (the device does so when a new scene is loaded).
class DelayQueue {
 public:
  // Due `seconds` after `now` (negative delays count as 0). Throws
  // std::invalid_argument for a delay that is not a number or an empty action.
  void Schedule(double now, double seconds, std::function<void()> action);
  // Runs every call due at `now` that was pending when the run began.
  void RunDue(double now);
  void Clear();
  [[nodiscard]] std::size_t pending() const { return queue_.size(); }
  void Reserve(std::size_t count);

 private:
  TimerQueue queue_;
  std::vector<std::function<void()>> actions_;  // indexed by the entry payload
  std::vector<std::uint32_t> freeSlots_;
};

}  // namespace tavro::engine
