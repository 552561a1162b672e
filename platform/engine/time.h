#pragma once

#include <chrono>
#include <cstdint>

namespace tavro::engine {

// Two times closer than this count as equal when deciding whether something is
// due, so that sums of frame durations such as 300 x 1/60 reach 5 exactly.
inline constexpr double kTimeEpsilon = 1e-7;

// A duration given as a float, as the double it was written as: snapped to the
// nearest microsecond when that is within the float's precision. So 0.1f
// becomes 0.1 and an invocation every 0.1f s stays on the 0.1 s grid for hours
// instead of drifting by the float's rounding error each time.
[[nodiscard]] double ExactSeconds(float seconds);

// The frame clock of one device. Game time advances only through
// Device::Step(dt); nothing here reads the wall clock except
// realtimeSinceStartup.
class Clock {
 public:
  explicit Clock(double fixedDeltaTime = 0.02);

  // Scaled game time at the start of the current frame, in seconds. Inside a
  // fixed step it is the time of that fixed step.
  [[nodiscard]] double time() const { return inFixedStep_ ? fixedTime_ : time_; }
  // Duration of the current frame (scaled); inside a fixed step, the fixed step.
  [[nodiscard]] float deltaTime() const { return inFixedStep_ ? fixedDeltaTime_ : deltaTime_; }
  [[nodiscard]] float unscaledDeltaTime() const { return unscaledDeltaTime_; }
  [[nodiscard]] double unscaledTime() const { return unscaledTime_; }
  [[nodiscard]] float fixedDeltaTime() const { return fixedDeltaTime_; }
  [[nodiscard]] double fixedTime() const { return fixedTime_; }
  [[nodiscard]] std::int64_t frameCount() const { return frameCount_; }
  [[nodiscard]] float timeScale() const { return timeScale_; }
  [[nodiscard]] bool inFixedStep() const { return inFixedStep_; }
  // Wall-clock seconds since the clock was made.
  [[nodiscard]] double realtimeSinceStartup() const;

  // Throws std::invalid_argument for a step that is not positive and finite.
  void SetFixedDeltaTime(float seconds);
  // Throws std::invalid_argument for a negative or non-finite scale.
  void SetTimeScale(float scale);

  // Used by the device's step: start a frame of `dt` unscaled seconds.
  void BeginFrame(double dt);
  // Enter the next fixed step if the accumulated time allows one; false when
  // the frame's fixed steps are done (and the clock has left fixed-step mode).
  bool NextFixedStep();

 private:
  double time_ = 0.0;
  double unscaledTime_ = 0.0;
  double fixedTime_ = 0.0;
  double accumulator_ = 0.0;
  float deltaTime_ = 0.0f;
  float unscaledDeltaTime_ = 0.0f;
  float fixedDeltaTime_;
  float timeScale_ = 1.0f;
  std::int64_t frameCount_ = 0;
  bool inFixedStep_ = false;
  std::chrono::steady_clock::time_point startedAt_;
};

// Static view of the current device's clock (Device::Current()), for code that
// reads time the way the original engine exposes it.
struct Time {
  static float time();
  static double timeAsDouble();
  static float deltaTime();
  static float unscaledDeltaTime();
  static float fixedDeltaTime();
  static std::int64_t frameCount();
  static float realtimeSinceStartup();
  static float timeScale();
};

}  // namespace tavro::engine
