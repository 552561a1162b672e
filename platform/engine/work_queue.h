#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace tavro::engine {

// Work handed to a device's main thread. Post is safe from any thread; the
// device drains the queue once per frame on its own thread, in post order.
// Work posted while draining runs on the next drain. After Close (the device
// is gone) posts are refused.
class WorkQueue {
 public:
  // False (and the work is dropped) once the queue is closed.
  bool Post(std::function<void()> work);
  // Runs everything posted before the call began. Returns how many ran.
  std::size_t Drain();
  void Close();
  [[nodiscard]] std::size_t pending() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> queued_;
  std::vector<std::function<void()>> running_;
  bool closed_ = false;
};

}  // namespace tavro::engine
