#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/routine.h"
#include "platform/engine/timer_queue.h"

namespace tavro::engine {

class Clock;
class Component;

namespace detail {

enum class RoutineWait { None, Seconds, NextFrame, EndOfFrame };

struct RoutineState {
  Routine root;
  std::coroutine_handle<> resumePoint;  // innermost suspended frame
  RoutineRunner* runner = nullptr;
  Component* owner = nullptr;
  std::string name;
  RoutineHandle handle;
  RoutineWait wait = RoutineWait::None;
  bool running = false;
  bool stopRequested = false;
};

}  // namespace detail

// Runs the routines of a device's components: resumes them when their wait is
// over and destroys them when stopped.
class RoutineRunner {
 public:
  explicit RoutineRunner(const Clock& clock) : clock_(&clock) {}
  RoutineRunner(const RoutineRunner&) = delete;
  RoutineRunner& operator=(const RoutineRunner&) = delete;
  ~RoutineRunner();

  RoutineHandle Start(Component& owner, std::string name, Routine routine);
  void Stop(RoutineHandle handle);
  [[nodiscard]] bool IsRunning(RoutineHandle handle) const;
  // The name it was started under (empty for none or an unknown handle).
  [[nodiscard]] std::string_view NameOf(RoutineHandle handle) const;
  [[nodiscard]] std::size_t running() const { return live_; }

  // Frame phases. BeginFrame (at the start of a step) takes the routines
  // that asked for the next frame before it, so one that asks again while
  // resuming waits for the following frame.
  void BeginFrame();
  void ResumeTimed(double now);
  void ResumeNextFrame();
  void ResumeEndOfFrame();

  // Used by the awaitables.
  void WaitSeconds(detail::RoutineState& state, float seconds);
  void WaitNextFrame(detail::RoutineState& state);
  void WaitEndOfFrame(detail::RoutineState& state);

 private:
  struct Slot {
    std::unique_ptr<detail::RoutineState> state;
    std::uint32_t generation = 0;
  };
  static std::uint64_t Pack(RoutineHandle h) { return (static_cast<std::uint64_t>(h.generation) << 32) | h.slot; }
  static RoutineHandle Unpack(std::uint64_t v) {
    return RoutineHandle{static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(v >> 32)};
  }
  detail::RoutineState* Lookup(RoutineHandle handle) const;
  void Resume(detail::RoutineState& state);
  void Finish(detail::RoutineState& state);
  void ResumeList(std::vector<RoutineHandle>& due, std::vector<RoutineHandle>& requeue, detail::RoutineWait kind);

  const Clock* clock_;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> freeSlots_;
  std::size_t live_ = 0;
  TimerQueue timed_;
  std::vector<RoutineHandle> nextFrame_;
  std::vector<RoutineHandle> nextFrameDue_;
  std::vector<RoutineHandle> endOfFrame_;
  std::vector<RoutineHandle> endOfFrameDue_;
};

}  // namespace tavro::engine
