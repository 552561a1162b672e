/*
 * Steps a group of devices on a steady-clock frame grid: it sleeps until each frame's slot,
 * measures the time since the last frame and passes the same capped value to every device.
 */
#include "platform/engine/run_loop.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/engine/device.h"

namespace tavro::engine {

long RunRealtime(std::span<Device* const> devices, double fps, const std::function<bool()>& until,
                 double maxDeltaTime) {
  // The negated comparison also rejects NaN, which `fps <= 0.0` would let through.
  if (!(fps > 0.0)) throw std::invalid_argument("frame rate must be positive, got " + std::to_string(fps));
  using Clock = std::chrono::steady_clock;
  const auto frame = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
  auto last = Clock::now();
  auto next = last + frame;
  long frames = 0;
  while (!until()) {
    std::this_thread::sleep_until(next);
    const auto now = Clock::now();
    // With the default cap, a 2 s stall advances game time by 1/3 s; the rest is dropped, because
    // `last` moves to `now` either way.
    const double dt = std::min(std::chrono::duration<double>(now - last).count(), maxDeltaTime);
    last = now;
    // Stay on the frame grid, but do not try to catch up after a long stall.
    next = std::max(next + frame, now);
    for (Device* device : devices) device->Step(dt);
    ++frames;
  }
  return frames;
}

long RunRealtime(Device& device, double fps, const std::function<bool()>& until, double maxDeltaTime) {
  Device* devices[] = {&device};
  return RunRealtime(std::span<Device* const>(devices), fps, until, maxDeltaTime);
}

}  // namespace tavro::engine
