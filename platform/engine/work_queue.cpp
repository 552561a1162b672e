#include "platform/engine/work_queue.h"

#include <utility>

namespace tavro::engine {

bool WorkQueue::Post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  queued_.push_back(std::move(work));
  return true;
}

std::size_t WorkQueue::Drain() {
  {
    std::lock_guard lock(mutex_);
    if (queued_.empty()) return 0;
    running_.swap(queued_);
  }
  // Keep both buffers' capacity: steady-state draining allocates nothing.
  std::size_t ran = 0;
  try {
    for (; ran < running_.size(); ++ran) running_[ran]();
  } catch (...) {
    // What was not reached yet runs on the next drain, still ahead of newer work.
    std::lock_guard lock(mutex_);
    queued_.insert(queued_.begin(), std::make_move_iterator(running_.begin() + static_cast<std::ptrdiff_t>(ran + 1)),
                   std::make_move_iterator(running_.end()));
    running_.clear();
    throw;
  }
  running_.clear();
  return ran;
}

void WorkQueue::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  queued_.clear();
}

std::size_t WorkQueue::pending() const {
  std::lock_guard lock(mutex_);
  return queued_.size();
}

}  // namespace tavro::engine
