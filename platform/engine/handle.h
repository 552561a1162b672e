#pragma once

#include <memory>
#include <type_traits>

namespace tavro::engine {

class GameObject;
class Component;
class Transform;

namespace detail {

// Shared between an object (or component) and every handle to it. The owner
// clears `alive` when it is really destroyed (at the end of the frame), so a
// handle never needs to touch freed memory to find out.
struct Lifeline {
  bool alive = true;
};

std::shared_ptr<Lifeline> LifelineOf(const GameObject& object);
std::shared_ptr<Lifeline> LifelineOf(const Component& component);
std::shared_ptr<Lifeline> LifelineOf(const Transform& transform);

}  // namespace detail

// A weak reference to a game object, a component or a transform. Reads as none
// (`Get()` is null, the handle tests false) once its target has been destroyed.
// Keep these, never raw pointers, across frames.
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}  // NOLINT: reads like a null pointer
  Handle(T* target) {        // NOLINT: implicit from a pointer, like a raw pointer
    if (target != nullptr) {
      lifeline_ = detail::LifelineOf(*target);
      target_ = target;
    }
  }
  Handle(T& target) : Handle(&target) {}  // NOLINT

  // Upcast: Handle<Derived> to Handle<Base>.
  template <class U>
  requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>) Handle(const Handle<U>& other)
      : lifeline_(other.lifeline_), target_(other.target_) {}  // NOLINT

  [[nodiscard]] T* Get() const { return lifeline_ && lifeline_->alive ? target_ : nullptr; }
  [[nodiscard]] bool IsAlive() const { return Get() != nullptr; }
  explicit operator bool() const { return IsAlive(); }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }

  void Reset() {
    lifeline_.reset();
    target_ = nullptr;
  }

  // Two handles are equal when they name the same target (both none counts as equal).
  friend bool operator==(const Handle& a, const Handle& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Handle& a, const T* b) { return a.Get() == b; }

 private:
  template <class U>
  friend class Handle;

  std::shared_ptr<detail::Lifeline> lifeline_;
  T* target_ = nullptr;
};

}  // namespace tavro::engine
