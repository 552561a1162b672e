#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace tavro::engine {

namespace detail {
struct RoutineState;
}

// A multi-step sequence written as a C++20 coroutine:
//
//   Routine Blink(Widget& w) {
//     for (int i = 0; i < 3; ++i) { w.Toggle(); co_await WaitForSeconds{0.5f}; }
//   }
//
// Started with Component::StartRoutine. It runs at once up to its first wait.
// A routine can `co_await` another routine, which then runs to completion
// inside it. Stopping a routine destroys its coroutine frames (nested ones
// included), so the destructors of its locals run.
class [[nodiscard]] Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle finished) noexcept;
    void await_resume() const noexcept {}
  };

  struct promise_type {
    Routine get_return_object() noexcept { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() noexcept { exception = std::current_exception(); }

    detail::RoutineState* state = nullptr;  // the running routine this frame belongs to
    std::coroutine_handle<> continuation;   // the routine awaiting this one, if nested
    std::exception_ptr exception;
  };

  // Awaiting a nested routine: it starts at once and the caller continues
  // after it has finished; an exception it throws comes out of the co_await.
  struct NestedAwaiter {
    Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume() const;
  };

  Routine() = default;
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      Destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Destroy(); }

  [[nodiscard]] bool valid() const { return static_cast<bool>(handle_); }
  [[nodiscard]] bool done() const { return !handle_ || handle_.done(); }
  [[nodiscard]] Handle handle() const { return handle_; }

  NestedAwaiter operator co_await() & noexcept { return NestedAwaiter{handle_}; }
  NestedAwaiter operator co_await() && noexcept { return NestedAwaiter{handle_}; }

 private:
  explicit Routine(Handle handle) : handle_(handle) {}
  void Destroy() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }

  Handle handle_;
};

// Resume after this many seconds of game time (on the first frame whose time
// reaches the wake-up time; 0 means the next frame).
struct WaitForSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle waiting) const;
  void await_resume() const noexcept {}
};

// Resume on the next frame, after that frame's Update.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle waiting) const;
  void await_resume() const noexcept {}
};

// Resume at the end of the current frame, after LateUpdate (or at the end of
// the next frame when already there).
struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle waiting) const;
  void await_resume() const noexcept {}
};

// Names one started routine. Stays safe to use after the routine finished.
struct RoutineHandle {
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;  // 0: none
  explicit operator bool() const { return generation != 0; }
  friend bool operator==(const RoutineHandle&, const RoutineHandle&) = default;
};

}  // namespace tavro::engine
