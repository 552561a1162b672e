/*
 * Connects a component to its world and to its device's services, passing itself as the owner of
 * repeated calls and routines. Its own invokeCount_ and routines_ let it answer or return early
 * when it has nothing scheduled or running. Device, world and transform are reached through
 * gameObject_ without a null check, so it must be set before those calls.
 */
#include "platform/engine/component.h"

#include <algorithm>
#include <stdexcept>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/invoke_scheduler.h"
#include "platform/engine/routine_runner.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"

namespace tavro::engine {

namespace detail {

// Creates the lifeline on the first request and returns the same one afterwards, so all holders
// share one flag.
std::shared_ptr<Lifeline> LifelineOf(const Component& component) {
  if (!component.lifeline_) component.lifeline_ = std::make_shared<Lifeline>();
  return component.lifeline_;
}

}  // namespace detail

Component::~Component() {
  // Holders of the shared pointer can outlive the component and read from this flag that it is
  // gone.
  if (lifeline_) lifeline_->alive = false;
}

Transform& Component::transform() const { return gameObject_->transform(); }

Device& Component::device() const { return gameObject_->device(); }

// The defaults record that the hook is not overridden, so the world drops the
// component from that update list after the first call.
void Component::Update() { missingHooks_ |= kNoUpdate; }
void Component::FixedUpdate() { missingHooks_ |= kNoFixedUpdate; }
void Component::LateUpdate() { missingHooks_ |= kNoLateUpdate; }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Before awakening, or while the object is inactive, only the flag is stored. Otherwise the
  // world is told after the flag has changed, so code it runs already sees the new state in
  // isActiveAndEnabled.
  if (!awoken_ || !gameObject_->activeInHierarchy()) return;
  World& world = gameObject_->world();
  if (enabled) {
    world.EnableComponent(*this);
  } else {
    world.DisableComponent(*this);
  }
}

bool Component::isActiveAndEnabled() const { return enabled_ && gameObject_->activeInHierarchy(); }

void Component::InvokeRepeating(std::function<void()> action, float firstDelay, float interval) {
  InvokeRepeating(std::string(), std::move(action), firstDelay, interval);
}

void Component::InvokeRepeating(std::string name, std::function<void()> action, float firstDelay, float interval) {
  Device& owner = device();
  const double now = owner.clock().time();
  // The first call is due at an absolute game time. A negative delay counts as 0, so it is never
  // due in the past.
  owner.invokes().Add(*this, std::move(name), std::move(action), now + std::max(0.0, ExactSeconds(firstDelay)),
                      ExactSeconds(interval));
}

void Component::CancelInvoke() {
  if (invokeCount_ > 0) device().invokes().CancelAll(*this);
}

void Component::CancelInvoke(std::string_view name) {
  if (invokeCount_ > 0) device().invokes().Cancel(*this, name);
}

bool Component::IsInvoking() const { return invokeCount_ > 0; }

bool Component::IsInvoking(std::string_view name) const {
  return invokeCount_ > 0 && device().invokes().IsInvoking(*this, name);
}

RoutineHandle Component::StartRoutine(Routine routine) { return StartRoutine(std::string(), std::move(routine)); }

RoutineHandle Component::StartRoutine(std::string name, Routine routine) {
  // A pending destroy is tested separately because isActiveAndEnabled does not look at it.
  if (!isActiveAndEnabled() || destroyPending_) {
    throw std::logic_error("cannot start routine \"" + name + "\" on a component of \"" + gameObject_->name() +
                           "\" that is not active and enabled");
  }
  if (!routine.valid()) {
    throw std::invalid_argument("cannot start routine \"" + name + "\": it holds no coroutine");
  }
  return device().routines().Start(*this, std::move(name), std::move(routine));
}

// Only a handle in this component's own list is passed on; a routine of another component is
// ignored.
void Component::StopRoutine(RoutineHandle handle) {
  for (const RoutineHandle& mine : routines_) {
    if (mine == handle) {
      device().routines().Stop(handle);
      // Leaves at once because Stop edits the list being walked.
      return;
    }
  }
}

void Component::StopRoutine(std::string_view name) {
  if (routines_.empty()) return;
  RoutineRunner& runner = device().routines();
  const std::vector<RoutineHandle> mine = routines_;  // Stop edits routines_
  for (const RoutineHandle& handle : mine) {
    // Stops every routine of that name, not just the first.
    if (runner.NameOf(handle) == name) runner.Stop(handle);
  }
}

void Component::StopAllRoutines() {
  if (routines_.empty()) return;
  RoutineRunner& runner = device().routines();
  // Walks a copy, since each Stop changes routines_ during the loop.
  const std::vector<RoutineHandle> mine = routines_;
  for (const RoutineHandle& handle : mine) runner.Stop(handle);
}

bool Component::IsRunning(RoutineHandle handle) const {
  for (const RoutineHandle& mine : routines_) {
    if (mine == handle) return device().routines().IsRunning(handle);
  }
  // Also the answer for a handle this component does not own, even if that routine is running
  // elsewhere.
  return false;
}

}  // namespace tavro::engine
