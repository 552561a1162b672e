/*
 * Runs submitted jobs on threads that share one queue, with one mutex guarding the queue and the
 * stop flag. Destruction sets the flag, wakes every thread and joins them. Once the flag is set,
 * Submit drops its job.
 */
#include "platform/backend/worker_pool.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <stdexcept>

namespace tavro::backend {

WorkerPool::WorkerPool(std::size_t threads) {
  if (threads == 0) throw std::invalid_argument("worker pool needs at least one thread");
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::Submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void WorkerPool::Run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      // Taken under the lock but run after its release, so a slow job blocks neither Submit nor
      // the other threads.
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job();
    } catch (const std::exception& error) {
      spdlog::error("backend worker job failed: {}", error.what());
    }
  }
}

}  // namespace tavro::backend
