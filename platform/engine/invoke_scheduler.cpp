/*
 * Keeps repeating actions for components in reusable slots, with their due times in a timer queue.
 * A queue entry carries a slot number and a generation packed together, so cancelling just frees
 * the slot and leaves its entry queued; RunDue recognises such an entry by its outdated generation
 * and drops it. Add and Free keep the owner's invokeCount_ and active_ in step with the occupied
 * slots.
 */
#include "platform/engine/invoke_scheduler.h"

#include <cmath>
#include <stdexcept>

#include "platform/engine/component.h"

namespace tavro::engine {

void InvokeScheduler::Add(Component& owner, std::string name, std::function<void()> action, double firstDue,
                          double interval) {
  // The negated comparison also refuses NaN, which `interval <= 0.0` would let through to the next
  // test.
  if (!(interval > 0.0) || !std::isfinite(interval)) {
    throw std::invalid_argument("repeating invocation \"" + name + "\" needs a positive interval, got " +
                                std::to_string(interval));
  }
  if (!action) throw std::invalid_argument("repeating invocation \"" + name + "\" has no action");
  std::uint32_t slot = 0;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
    slots_.back().generation = 1;
  }
  Invocation& invocation = slots_[slot];
  invocation.owner = &owner;
  invocation.name = std::move(name);
  invocation.action = std::move(action);
  invocation.interval = interval;
  ++owner.invokeCount_;
  ++active_;
  queue_.Push(firstDue, Pack(slot, invocation.generation));
}

void InvokeScheduler::Free(std::uint32_t slot) {
  Invocation& invocation = slots_[slot];
  --invocation.owner->invokeCount_;
  invocation.owner = nullptr;
  invocation.name.clear();
  invocation.action = nullptr;
  // The new generation invalidates the entry still queued for this slot, even after the slot is
  // reused. Wrapping goes from UINT32_MAX to 1, skipping 0.
  invocation.generation = invocation.generation == UINT32_MAX ? 1 : invocation.generation + 1;
  freeSlots_.push_back(slot);
  --active_;
}

void InvokeScheduler::CancelAll(Component& owner) {
  // The count ends the scan once the owner's last invocation is freed, and skips it for an owner
  // with none.
  for (std::uint32_t slot = 0; slot < slots_.size() && owner.invokeCount_ > 0; ++slot) {
    if (slots_[slot].owner == &owner) Free(slot);
  }
}

void InvokeScheduler::Cancel(Component& owner, std::string_view name) {
  for (std::uint32_t slot = 0; slot < slots_.size(); ++slot) {
    if (slots_[slot].owner == &owner && slots_[slot].name == name) Free(slot);
  }
}

bool InvokeScheduler::IsInvoking(const Component& owner, std::string_view name) const {
  for (const Invocation& invocation : slots_) {
    if (invocation.owner == &owner && invocation.name == name) return true;
  }
  return false;
}

void InvokeScheduler::RunDue(double now) {
  // Read before the loop so that entries re-armed below wait for a later call. With due 1.0,
  // interval 0.1 and now 1.35, the action runs once and 1.1 stays queued, although it is already
  // due.
  const std::uint64_t limit = queue_.nextSequence();
  TimerQueue::Entry entry{};
  while (queue_.PopDue(now, limit, entry)) {
    const auto slot = static_cast<std::uint32_t>(entry.payload);
    const auto generation = static_cast<std::uint32_t>(entry.payload >> 32);
    if (slot >= slots_.size() || slots_[slot].generation != generation || slots_[slot].owner == nullptr) continue;
    // Re-arm first: the action may cancel itself, which then frees the slot.
    queue_.Push(entry.due + slots_[slot].interval, entry.payload);
    // A copy, because the action may add invocations (growing slots_) or cancel this one.
    const std::function<void()> action = slots_[slot].action;
    action();
  }
}

}  // namespace tavro::engine
