#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/routine.h"

namespace tavro::engine {

class Device;
class GameObject;
class Transform;
class World;
class RoutineRunner;
class InvokeScheduler;

// Base of every behaviour attached to a GameObject. Override the lifecycle
// hooks you need (they are private virtuals: declare the override with any
// access). Order: Awake (once, when the object first becomes active),
// OnEnable, Start (once, before the first Update), then per frame
// FixedUpdate (per fixed step), Update and LateUpdate; OnDisable when it or its
// object is switched off; OnDestroy at the end of the frame it was destroyed in.
// Update, FixedUpdate and LateUpdate cost nothing per frame unless overridden.
class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  [[nodiscard]] GameObject& gameObject() const { return *gameObject_; }
  [[nodiscard]] Transform& transform() const;
  [[nodiscard]] Device& device() const;

  [[nodiscard]] bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled and its object active in the hierarchy.
  [[nodiscard]] bool isActiveAndEnabled() const;
  // Destroy() was called on it or its object; it goes at the end of the frame.
  [[nodiscard]] bool destroyPending() const { return destroyPending_; }

  // Repeating invocation: `action` runs `firstDelay` seconds from now and then
  // every `interval` seconds of game time (at most once per frame; a backlog is
  // worked off on the following frames). It keeps running while the component
  // is disabled or its object inactive, and stops when the component is
  // destroyed or the invocation cancelled. Throws std::invalid_argument for an
  // interval that is not positive.
  void InvokeRepeating(std::function<void()> action, float firstDelay, float interval);
  void InvokeRepeating(std::string name, std::function<void()> action, float firstDelay, float interval);
  void CancelInvoke();                       // every repeating invocation of this component
  void CancelInvoke(std::string_view name);  // those started under this name
  [[nodiscard]] bool IsInvoking() const;
  [[nodiscard]] bool IsInvoking(std::string_view name) const;

  // Routines run while the component is enabled and its object active; they
  // are stopped (frames destroyed) when it is disabled, deactivated or
  // destroyed. Starting one on a component that is not active and enabled
  // throws std::logic_error. Start runs the routine at once up to its first wait.
  RoutineHandle StartRoutine(Routine routine);
  RoutineHandle StartRoutine(std::string name, Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopRoutine(std::string_view name);  // every running routine started under this name
  void StopAllRoutines();
  [[nodiscard]] bool IsRunning(RoutineHandle handle) const;

 private:
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update();
  virtual void FixedUpdate();
  virtual void LateUpdate();
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  friend class World;
  friend class GameObject;
  friend class RoutineRunner;
  friend class InvokeScheduler;
  friend std::shared_ptr<detail::Lifeline> detail::LifelineOf(const Component& component);

  // Bits of the per-frame hooks this component turned out not to override.
  enum : std::uint8_t { kNoUpdate = 1, kNoFixedUpdate = 2, kNoLateUpdate = 4 };
  static constexpr std::int32_t kNotListed = -1;

  GameObject* gameObject_ = nullptr;
  mutable std::shared_ptr<detail::Lifeline> lifeline_;  // made on the first handle
  std::vector<RoutineHandle> routines_;
  std::uint32_t invokeCount_ = 0;
  std::int32_t updateIndex_ = kNotListed;
  std::int32_t fixedUpdateIndex_ = kNotListed;
  std::int32_t lateUpdateIndex_ = kNotListed;
  std::uint8_t missingHooks_ = 0;
  bool enabled_ = true;
  bool awoken_ = false;
  bool live_ = false;  // between OnEnable and OnDisable
  bool started_ = false;
  bool startQueued_ = false;
  bool wakeQueued_ = false;  // waiting for a creation batch to close
  bool destroyPending_ = false;
};

}  // namespace tavro::engine
