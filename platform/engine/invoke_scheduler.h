#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/timer_queue.h"

namespace tavro::engine {

class Component;

// The repeating invocations of a device's components (Component::InvokeRepeating).
class InvokeScheduler {
 public:
  void Add(Component& owner, std::string name, std::function<void()> action, double firstDue, double interval);
  void CancelAll(Component& owner);
  void Cancel(Component& owner, std::string_view name);
  [[nodiscard]] bool IsInvoking(const Component& owner, std::string_view name) const;
  // Fires each invocation due at `now` once; the next time is kept on the
  // interval grid (due + interval), so no drift accumulates.
  void RunDue(double now);
  [[nodiscard]] std::size_t active() const { return active_; }

 private:
  struct Invocation {
    Component* owner = nullptr;  // null: free slot
    std::string name;
    std::function<void()> action;
    double interval = 0.0;
    std::uint32_t generation = 0;
  };
  static std::uint64_t Pack(std::uint32_t slot, std::uint32_t generation) {
    return (static_cast<std::uint64_t>(generation) << 32) | slot;
  }
  void Free(std::uint32_t slot);

  TimerQueue queue_;
  std::vector<Invocation> slots_;
  std::vector<std::uint32_t> freeSlots_;
  std::size_t active_ = 0;
};

}  // namespace tavro::engine
