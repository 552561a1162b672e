/*
 * Turns real step durations into scaled game time and a series of fixed steps. BeginFrame advances
 * the totals and fills an accumulator, which repeated NextFixedStep calls drain until one returns
 * false. That last call matters, as it switches time() and deltaTime() back to frame values. The
 * static Time functions forward to the current device's clock.
 */
#include "platform/engine/time.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/engine/device.h"

namespace tavro::engine {

double ExactSeconds(float seconds) {
  const double wide = seconds;
  if (!std::isfinite(wide)) return wide;
  // For 0.1f, which widens to about 0.1000000015, this gives 0.1; the gap of 1.5e-9 is below the
  // float step of 7.5e-9, so 0.1 is returned. 1e-7f would snap to 0, far beyond its step, and so
  // stays as it is.
  const double snapped = std::nearbyint(wide * 1e6) / 1e6;
  const double floatStep = std::abs(static_cast<double>(std::nextafter(seconds, INFINITY)) - wide);
  return std::abs(snapped - wide) <= floatStep ? snapped : wide;
}

Clock::Clock(double fixedDeltaTime) : fixedDeltaTime_(0.02f), startedAt_(std::chrono::steady_clock::now()) {
  SetFixedDeltaTime(static_cast<float>(fixedDeltaTime));
}

double Clock::realtimeSinceStartup() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt_).count();
}

void Clock::SetFixedDeltaTime(float seconds) {
  if (!(seconds > 0.0f) || !std::isfinite(seconds)) {
    throw std::invalid_argument("fixed delta time must be positive and finite, got " + std::to_string(seconds));
  }
  fixedDeltaTime_ = seconds;
}

void Clock::SetTimeScale(float scale) {
  if (!(scale >= 0.0f) || !std::isfinite(scale)) {
    throw std::invalid_argument("time scale must be non-negative and finite, got " + std::to_string(scale));
  }
  timeScale_ = scale;
}

void Clock::BeginFrame(double dt) {
  // Checked before any field changes, so a rejected step leaves the clock as it was.
  if (!(dt >= 0.0) || !std::isfinite(dt)) {
    throw std::invalid_argument("step duration must be non-negative and finite, got " + std::to_string(dt));
  }
  const double scaled = dt * timeScale_;
  ++frameCount_;
  unscaledDeltaTime_ = static_cast<float>(dt);
  unscaledTime_ += dt;
  deltaTime_ = static_cast<float>(scaled);
  time_ += scaled;
  accumulator_ += scaled;
  inFixedStep_ = false;
}

bool Clock::NextFixedStep() {
  // With a step of 0.02, a frame of 0.05 yields two steps and carries about 0.01 into the next
  // frame. The epsilon admits a step when rounding left the sum slightly short.
  if (accumulator_ + kTimeEpsilon >= fixedDeltaTime_) {
    accumulator_ -= fixedDeltaTime_;
    // A step admitted by the epsilon can leave a tiny negative remainder.
    if (accumulator_ < 0.0) accumulator_ = 0.0;
    fixedTime_ += fixedDeltaTime_;
    inFixedStep_ = true;
    return true;
  }
  inFixedStep_ = false;
  return false;
}

float Time::time() { return static_cast<float>(Device::Current().clock().time()); }
double Time::timeAsDouble() { return Device::Current().clock().time(); }
float Time::deltaTime() { return Device::Current().clock().deltaTime(); }
float Time::unscaledDeltaTime() { return Device::Current().clock().unscaledDeltaTime(); }
float Time::fixedDeltaTime() { return Device::Current().clock().fixedDeltaTime(); }
std::int64_t Time::frameCount() { return Device::Current().clock().frameCount(); }
float Time::realtimeSinceStartup() { return static_cast<float>(Device::Current().clock().realtimeSinceStartup()); }
float Time::timeScale() { return Device::Current().clock().timeScale(); }

}  // namespace tavro::engine
