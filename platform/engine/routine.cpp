/*
 * Runs coroutines as named routines owned by components, resuming them when a timer, the next
 * frame or the end of the frame comes due. Start puts a routine's state in a slot and runs it to
 * its first wait; each wait records the innermost suspended coroutine in resumePoint and queues
 * the routine's handle. The resume passes look queued handles up again, so entries of finished
 * routines are skipped, and Resume calls Finish once the root is done or a stop was requested.
 * BeginFrame must come before ResumeNextFrame in a frame.
 */
#include "platform/engine/routine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/routine_runner.h"
#include "platform/engine/time.h"

namespace tavro::engine {

namespace {

detail::RoutineState& StateOf(Routine::Handle waiting) {
  detail::RoutineState* state = waiting.promise().state;
  if (state == nullptr) {
    throw std::logic_error("a routine can only wait once it has been started with StartRoutine");
  }
  // The waiting coroutine may be nested several levels deep; resuming the root instead would skip
  // past the child it is waiting for.
  state->resumePoint = waiting;
  return *state;
}

}  // namespace

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle finished) noexcept {
  promise_type& promise = finished.promise();
  if (promise.continuation) {
    // The parent becomes the resume point again before control passes to it.
    if (promise.state != nullptr) promise.state->resumePoint = promise.continuation;
    return promise.continuation;
  }
  // A root has no continuation, so control returns to RoutineRunner::Resume, which then finds
  // root.done().
  return std::noop_coroutine();
}

std::coroutine_handle<> Routine::NestedAwaiter::await_suspend(Handle parent) noexcept {
  promise_type& promise = child.promise();
  // The child shares the parent's state, so its own waits reach the same runner and queue the same
  // handle.
  promise.state = parent.promise().state;
  promise.continuation = parent;
  if (promise.state != nullptr) promise.state->resumePoint = child;
  return child;
}

void Routine::NestedAwaiter::await_resume() const {
  // A failure in the child continues in the parent, at its co_await.
  if (child && child.promise().exception) std::rethrow_exception(child.promise().exception);
}

void WaitForSeconds::await_suspend(Routine::Handle waiting) const {
  detail::RoutineState& state = StateOf(waiting);
  state.runner->WaitSeconds(state, seconds);
}

void NextFrame::await_suspend(Routine::Handle waiting) const {
  detail::RoutineState& state = StateOf(waiting);
  state.runner->WaitNextFrame(state);
}

void EndOfFrame::await_suspend(Routine::Handle waiting) const {
  detail::RoutineState& state = StateOf(waiting);
  state.runner->WaitEndOfFrame(state);
}

// ---- runner ----------------------------------------------------------------------

RoutineRunner::~RoutineRunner() {
  // Destroys the remaining frames directly, without Finish, so the owners' routines_ lists are not
  // touched.
  for (Slot& slot : slots_) slot.state.reset();
}

RoutineHandle RoutineRunner::Start(Component& owner, std::string name, Routine routine) {
  std::uint32_t index = 0;
  if (!freeSlots_.empty()) {
    index = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.push_back(Slot{nullptr, 1});
  }
  const RoutineHandle handle{index, slots_[index].generation};

  auto owned = std::make_unique<detail::RoutineState>();
  // The state lives on the heap, so this reference holds even if the routine starts others and
  // slots_ reallocates.
  detail::RoutineState& state = *owned;
  state.root = std::move(routine);
  state.runner = this;
  state.owner = &owner;
  state.name = std::move(name);
  state.handle = handle;
  state.root.handle().promise().state = &state;
  state.resumePoint = state.root.handle();
  slots_[index].state = std::move(owned);
  owner.routines_.push_back(handle);
  ++live_;

  // The routine runs up to its first wait before Start returns. It may already have finished by
  // then, and the handle is stale; an exception it throws leaves through Start.
  Resume(state);
  return handle;
}

detail::RoutineState* RoutineRunner::Lookup(RoutineHandle handle) const {
  if (handle.generation == 0 || handle.slot >= slots_.size()) return nullptr;
  const Slot& slot = slots_[handle.slot];
  return slot.generation == handle.generation ? slot.state.get() : nullptr;
}

void RoutineRunner::Stop(RoutineHandle handle) {
  detail::RoutineState* state = Lookup(handle);
  if (state == nullptr) return;
  // A running coroutine's frame cannot be destroyed under it, so Stop sets a flag that Resume acts
  // on. IsRunning reports false from this moment.
  if (state->running) {
    state->stopRequested = true;  // its frame goes when it next suspends
    return;
  }
  Finish(*state);
}

bool RoutineRunner::IsRunning(RoutineHandle handle) const {
  const detail::RoutineState* state = Lookup(handle);
  return state != nullptr && !state->stopRequested;
}

std::string_view RoutineRunner::NameOf(RoutineHandle handle) const {
  const detail::RoutineState* state = Lookup(handle);
  return state != nullptr ? std::string_view(state->name) : std::string_view();
}

void RoutineRunner::Resume(detail::RoutineState& state) {
  state.wait = detail::RoutineWait::None;
  state.running = true;
  state.resumePoint.resume();
  state.running = false;
  if (state.root.done()) {
    // Copied out first, because Finish destroys the promise that holds the exception.
    const std::exception_ptr failure = state.root.handle().promise().exception;
    Finish(state);
    if (failure) std::rethrow_exception(failure);
  } else if (state.stopRequested) {
    Finish(state);
  }
}

void RoutineRunner::Finish(detail::RoutineState& state) {
  const RoutineHandle handle = state.handle;
  std::erase(state.owner->routines_, handle);
  Slot& slot = slots_[handle.slot];
  std::unique_ptr<detail::RoutineState> owned = std::move(slot.state);
  // The new generation makes old handles to this slot fail in Lookup. After UINT32_MAX it goes to
  // 1, as Lookup treats 0 as no routine.
  slot.generation = slot.generation == UINT32_MAX ? 1 : slot.generation + 1;
  freeSlots_.push_back(handle.slot);
  --live_;
  // Destroying the frames runs the routine's local destructors, which may
  // start or stop other routines; the slot is already free by then.
  owned.reset();
}

void RoutineRunner::WaitSeconds(detail::RoutineState& state, float seconds) {
  if (std::isnan(seconds)) throw std::invalid_argument("routine \"" + state.name + "\" waits NaN seconds");
  state.wait = detail::RoutineWait::Seconds;
  // A negative wait counts as zero: -2 seconds is due at the current time.
  timed_.Push(clock_->time() + std::max(0.0, ExactSeconds(seconds)), Pack(state.handle));
}

void RoutineRunner::WaitNextFrame(detail::RoutineState& state) {
  state.wait = detail::RoutineWait::NextFrame;
  nextFrame_.push_back(state.handle);
}

void RoutineRunner::WaitEndOfFrame(detail::RoutineState& state) {
  state.wait = detail::RoutineWait::EndOfFrame;
  endOfFrame_.push_back(state.handle);
}

void RoutineRunner::ResumeTimed(double now) {
  // Read once before the loop, so the bound does not move when resumed routines push new waits.
  const std::uint64_t limit = timed_.nextSequence();
  TimerQueue::Entry entry{};
  while (timed_.PopDue(now, limit, entry)) {
    detail::RoutineState* state = Lookup(Unpack(entry.payload));
    if (state != nullptr && state->wait == detail::RoutineWait::Seconds) Resume(*state);
  }
}

void RoutineRunner::ResumeList(std::vector<RoutineHandle>& due, std::vector<RoutineHandle>& requeue,
                               detail::RoutineWait kind) {
  std::size_t i = 0;
  try {
    for (; i < due.size(); ++i) {
      detail::RoutineState* state = Lookup(due[i]);
      if (state != nullptr && state->wait == kind) Resume(*state);
    }
  } catch (...) {
    // The ones not reached yet wait for the next pass.
    requeue.insert(requeue.end(), due.begin() + static_cast<std::ptrdiff_t>(i + 1), due.end());
    due.clear();
    throw;
  }
  due.clear();
}

// Fixes the set for this frame; a NextFrame wait made from here on lands in nextFrame_ and runs a
// frame later. ResumeNextFrame must empty the due list before the next swap, or its entries go
// back into nextFrame_.
void RoutineRunner::BeginFrame() { nextFrameDue_.swap(nextFrame_); }

void RoutineRunner::ResumeNextFrame() { ResumeList(nextFrameDue_, nextFrame_, detail::RoutineWait::NextFrame); }

void RoutineRunner::ResumeEndOfFrame() {
  // Swapping first means a routine that waits for the end of the frame again during this pass runs
  // in the next one, not in an endless loop here.
  endOfFrameDue_.swap(endOfFrame_);
  ResumeList(endOfFrameDue_, endOfFrame_, detail::RoutineWait::EndOfFrame);
}

}  // namespace tavro::engine
