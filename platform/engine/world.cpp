/*
 * Owns a tree of objects and takes their components through Awake, OnEnable, Start, the per-frame
 * updates, OnDisable and OnDestroy. A component on an active object wakes at once, or when the
 * outermost batch closes; it then waits in the start queue and enters the update lists only after
 * Start. Destroy just marks and queues, and FlushDestroyed later runs the callbacks and frees the
 * memory. Callbacks may re-enter the world, so state flags are set before a callback runs, and
 * loops go by index, by swapped-out copy or by handle.
 */
#include "platform/engine/world.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <spdlog/spdlog.h>

#include "platform/engine/device.h"
#include "platform/engine/invoke_scheduler.h"
#include "platform/engine/routine_runner.h"
#include "platform/engine/tween.h"

namespace tavro::engine {

World::World(Device& device) : device_(&device) {}

// Destruction still runs callbacks and asks the device for its tweens and name, so the device has
// to outlive this call.
World::~World() { DestroyAllObjects(); }

GameObject& World::CreateObject(std::string name, GameObject* parent) {
  if (parent != nullptr && parent->world_ != this) {
    throw std::invalid_argument("cannot create \"" + name + "\" under \"" + parent->name() + "\" of another device");
  }
  std::unique_ptr<GameObject> object(new GameObject(*this, std::move(name)));
  GameObject& created = *object;
  // Under a switched-off parent the new object starts inactive, and components added to it sleep
  // until the branch is switched on.
  created.activeInHierarchy_ = parent == nullptr || parent->activeInHierarchy_;
  ++objectCount_;
  // SIZE_MAX is cut down to the sibling count in AttachObject, so the new object goes last.
  AttachObject(std::move(object), parent, SIZE_MAX);
  return created;
}

// ---- hierarchy -------------------------------------------------------------

std::unique_ptr<GameObject> World::DetachObject(GameObject& object) {
  // Ownership passes to the caller: dropping the result frees the object with its whole subtree.
  // The activeInHierarchy_ flags and objectCount_ are left as they were, so the caller has to
  // settle both.
  auto& siblings = object.parent_ != nullptr ? object.parent_->children_ : roots_;
  const auto at = std::find_if(siblings.begin(), siblings.end(), [&](const auto& p) { return p.get() == &object; });
  if (at == siblings.end()) {
    throw std::logic_error("object \"" + object.name() + "\" is missing from its parent's children");
  }
  std::unique_ptr<GameObject> owned = std::move(*at);
  siblings.erase(at);
  object.parent_ = nullptr;
  return owned;
}

void World::AttachObject(std::unique_ptr<GameObject> object, GameObject* parent, std::size_t index) {
  auto& siblings = parent != nullptr ? parent->children_ : roots_;
  object->parent_ = parent;
  // An index past the end means last: with 3 siblings, SIZE_MAX gives place 3, while index 1
  // inserts before the second sibling.
  const std::size_t place = std::min(index, siblings.size());
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(place), std::move(object));
}

// ---- activation and lifecycle -----------------------------------------------

namespace {

// The objects that change state with `object`: itself and the descendants
// whose own flag is on, in hierarchy order.
void CollectSwitching(GameObject& object, std::vector<GameObject*>& out) {
  out.push_back(&object);
  for (const auto& child : object.children()) {
    // A child whose own flag is off stays inactive whatever its parent does, so its whole branch
    // is left out.
    if (child->activeSelf()) CollectSwitching(*child, out);
  }
}

}  // namespace

void World::ActivateSubtree(GameObject& object) {
  std::vector<GameObject*> switching;
  CollectSwitching(object, switching);
  // All flags change before the first callback, so an Awake or OnEnable in this subtree already
  // sees the rest of it as active.
  for (GameObject* at : switching) at->activeInHierarchy_ = true;
  // A callback may destroy the top object, and the pointers in the list would then dangle. The
  // handle is tested first in the loop, before any of them is read.
  const Handle<GameObject> top(object);
  for (GameObject* at : switching) {
    if (!top || !at->activeInHierarchy_) continue;  // switched off again by a callback
    // The count is taken up front because components added by a callback go through
    // OnComponentAttached, which wakes or queues them itself.
    const std::size_t count = at->components_.size();
    for (std::size_t i = 0; i < count && at->activeInHierarchy_; ++i) {
      Component& component = *at->components_[i];
      if (!component.awoken_) {
        if (batchDepth_ > 0) {
          // The flag keeps a component from entering the batch twice, for example when its object
          // is switched off and on again while the batch is open.
          if (!component.wakeQueued_) {
            component.wakeQueued_ = true;
            batchComponents_.push_back(&component);
          }
        } else {
          WakeComponent(component);
        }
      } else if (component.enabled_ && !component.live_) {
        // Already awoken components get OnEnable again but never a second Awake.
        EnableComponent(component);
      }
    }
  }
}

void World::DeactivateSubtree(GameObject& object) {
  std::vector<GameObject*> switching;
  CollectSwitching(object, switching);
  // As in ActivateSubtree, the flags of the whole subtree change first, so an OnDisable sees a
  // consistent state. A callback that switches an object back on wins, because the loop below then
  // skips it.
  for (GameObject* at : switching) at->activeInHierarchy_ = false;
  for (GameObject* at : switching) {
    if (at->activeInHierarchy_) continue;  // switched on again by a callback
    for (std::size_t i = 0; i < at->components_.size(); ++i) DisableComponent(*at->components_[i]);
  }
}

void World::OnComponentAttached(Component& component) {
  if (!component.gameObject_->activeInHierarchy_) return;  // wakes when its object is switched on
  if (batchDepth_ > 0) {
    component.wakeQueued_ = true;
    batchComponents_.push_back(&component);
    return;
  }
  WakeComponent(component);
}

void World::WakeComponent(Component& component) {
  // Set before Awake, so that an activation triggered from inside Awake does not wake the
  // component a second time.
  component.awoken_ = true;
  component.Awake();
  // Awake may have disabled the component, switched its object off, or already brought it live;
  // OnEnable must run just once, and only if it is still wanted.
  if (component.enabled_ && component.gameObject_->activeInHierarchy_ && !component.live_) {
    EnableComponent(component);
  }
}

void World::EnableComponent(Component& component) {
  // Must precede OnEnable: DisableComponent ignores components that are not live, so otherwise a
  // component could not disable itself from its own OnEnable.
  component.live_ = true;
  component.OnEnable();
  if (!component.live_) return;  // disabled by its own OnEnable
  // The first enabling only queues Start, and RunPendingStarts does the tracking afterwards. Later
  // enablings go straight back into the update lists, which is how no update hook runs before
  // Start.
  if (!component.started_) {
    QueueStart(component);
  } else {
    Track(component);
  }
}

void World::DisableComponent(Component& component) {
  if (!component.live_) return;
  // Cleared before OnDisable so that a nested disable returns at once. A queued Start stays in the
  // queue, where RunPendingStarts passes over it while the component is not live.
  component.live_ = false;
  Untrack(component);
  component.OnDisable();
  // Comes after OnDisable, so routines started by that callback are stopped as well.
  component.StopAllRoutines();
}

void World::QueueStart(Component& component) {
  if (component.startQueued_) return;
  component.startQueued_ = true;
  startQueue_.push_back(&component);
}

void World::RunPendingStarts() {
  while (!startQueue_.empty()) {
    // Start may enable further components, which land in the now empty startQueue_. The outer loop
    // picks them up, so they too start within this call.
    startBatch_.swap(startQueue_);
    for (std::size_t i = 0; i < startBatch_.size(); ++i) {
      Component* component = startBatch_[i];
      if (component == nullptr) continue;  // destroyed while queued
      // Cleared even when Start is skipped below; a component that was disabled while queued can
      // then be queued again by its next enabling.
      component->startQueued_ = false;
      if (!component->live_ || component->started_) continue;  // starts when next enabled
      // Set before Start: if Start disables and re-enables its own component, EnableComponent
      // tracks it instead of queueing a second Start. The Track below then changes nothing, since
      // List ignores listed components.
      component->started_ = true;
      component->Start();
      if (component->live_) Track(*component);
    }
    startBatch_.clear();
  }
}

// ---- update lists ------------------------------------------------------------

void World::Track(Component& component) {
  // A set bit in missingHooks_ keeps the component out of that list. The bits start to matter once
  // RunList has seen them set after a call, so a component may be listed first and dropped later.
  if ((component.missingHooks_ & Component::kNoUpdate) == 0) List(update_, component.updateIndex_, component);
  if ((component.missingHooks_ & Component::kNoFixedUpdate) == 0) {
    List(fixedUpdate_, component.fixedUpdateIndex_, component);
  }
  if ((component.missingHooks_ & Component::kNoLateUpdate) == 0) {
    List(lateUpdate_, component.lateUpdateIndex_, component);
  }
}

void World::Untrack(Component& component) {
  Unlist(update_, component.updateIndex_);
  Unlist(fixedUpdate_, component.fixedUpdateIndex_);
  Unlist(lateUpdate_, component.lateUpdateIndex_);
}

void World::List(UpdateList& list, std::int32_t& index, Component& component) {
  // The index stored in the component doubles as the listed mark, which makes repeated tracking
  // harmless.
  if (index != Component::kNotListed) return;
  index = static_cast<std::int32_t>(list.entries.size());
  list.entries.push_back(&component);
}

void World::Unlist(UpdateList& list, std::int32_t& index) {
  if (index == Component::kNotListed) return;
  // The entry is nulled rather than erased, because a RunList pass may be walking this list and
  // the other components' stored indices must stay right. Compact closes the gap later.
  list.entries[static_cast<std::size_t>(index)] = nullptr;
  index = Component::kNotListed;
  list.hasGaps = true;
}

void World::Compact(UpdateList& list, UpdateKind kind) {
  // Moves the remaining entries forward in their old order and rewrites each stored index to
  // match. For [A, null, C], A keeps 0, C goes from 2 to 1, and the list shrinks to 2 entries. It
  // must not run in the middle of a pass.
  std::size_t kept = 0;
  for (Component* component : list.entries) {
    if (component == nullptr) continue;
    const auto index = static_cast<std::int32_t>(kept);
    switch (kind) {
      case UpdateKind::Update: component->updateIndex_ = index; break;
      case UpdateKind::FixedUpdate: component->fixedUpdateIndex_ = index; break;
      case UpdateKind::LateUpdate: component->lateUpdateIndex_ = index; break;
    }
    list.entries[kept++] = component;
  }
  list.entries.resize(kept);
  list.hasGaps = false;
}

void World::RunList(UpdateList& list, UpdateKind kind) {
  if (list.hasGaps) Compact(list, kind);
  // Components tracked during the pass are appended beyond this count and get their first call in
  // the next pass. Entries are read by index because such an append may reallocate the vector.
  const std::size_t count = list.entries.size();
  for (std::size_t i = 0; i < count; ++i) {
    Component* component = list.entries[i];
    if (component == nullptr) continue;
    switch (kind) {
      case UpdateKind::Update:
        component->Update();
        // The call itself can reveal that the hook is missing; the component then leaves the list
        // and costs nothing in later frames.
        if ((component->missingHooks_ & Component::kNoUpdate) != 0) Unlist(list, component->updateIndex_);
        break;
      case UpdateKind::FixedUpdate:
        component->FixedUpdate();
        if ((component->missingHooks_ & Component::kNoFixedUpdate) != 0) {
          Unlist(list, component->fixedUpdateIndex_);
        }
        break;
      case UpdateKind::LateUpdate:
        component->LateUpdate();
        if ((component->missingHooks_ & Component::kNoLateUpdate) != 0) Unlist(list, component->lateUpdateIndex_);
        break;
    }
  }
  if (list.hasGaps) Compact(list, kind);
}

void World::RunFixedUpdate() { RunList(fixedUpdate_, UpdateKind::FixedUpdate); }
void World::RunUpdate() { RunList(update_, UpdateKind::Update); }
void World::RunLateUpdate() { RunList(lateUpdate_, UpdateKind::LateUpdate); }

// ---- creation batches ----------------------------------------------------------

World::Batch::Batch(World& world) : world_(&world) { ++world_->batchDepth_; }

World::Batch::~Batch() noexcept(false) {
  // Only the outermost batch acts: with two nested batches the depth goes 2, 1, 0, and the
  // wake-ups run at 0. The destructor may throw because those Awake calls may.
  if (--world_->batchDepth_ == 0) {
    // Unwinding from a failed build: leave the components asleep rather than
    // throw again from a destructor.
    if (std::uncaught_exceptions() > 0) {
      // The marks have to go along with the list, or ActivateSubtree would take these components
      // for queued and never wake them.
      for (Component* component : world_->batchComponents_) component->wakeQueued_ = false;
      world_->batchComponents_.clear();
      return;
    }
    world_->CloseBatch();
  }
}

void World::CloseBatch() {
  // Components added by these Awake calls wake at once (the batch is closed).
  std::vector<Component*> waking;
  waking.swap(batchComponents_);
  // All marks are cleared before the first Awake, since none of these components is in
  // batchComponents_ any more.
  for (Component* component : waking) component->wakeQueued_ = false;
  for (Component* component : waking) {
    // An earlier Awake in this loop may have woken, destroyed or switched off a later component.
    // One on an inactive object is woken by ActivateSubtree when the object comes on.
    if (component->awoken_ || component->destroyPending_) continue;
    if (!component->gameObject_->activeInHierarchy_) continue;
    WakeComponent(*component);
  }
}

// ---- destruction -----------------------------------------------------------------

void World::MarkPending(GameObject& object) {
  // Marks the whole subtree, so a later Destroy on any part of it returns early instead of
  // queueing it twice.
  object.destroyPending_ = true;
  for (const auto& component : object.components_) component->destroyPending_ = true;
  for (const auto& child : object.children_) MarkPending(*child);
}

void World::ScheduleDestroy(DelayedDestroy target, float delay) {
  // The timer entry carries only a slot number. With 3 slots in use and none free the target goes
  // into new slot 3; if slot 1 has been freed, it is reused, so the vector grows only to the peak
  // number of waiting targets.
  std::size_t slot = delayedDestroys_.size();
  if (freeDelayedDestroys_.empty()) {
    delayedDestroys_.push_back(std::move(target));
  } else {
    slot = freeDelayedDestroys_.back();
    freeDelayedDestroys_.pop_back();
    delayedDestroys_[slot] = std::move(target);
  }
  delayedDestroyTimes_.Push(device_->clock().time() + ExactSeconds(delay), slot);
}

void World::Destroy(GameObject& object, float delay) {
  if (object.world_ != this) {
    throw std::invalid_argument("cannot destroy \"" + object.name() + "\": it belongs to another device");
  }
  // A delayed target is not marked pending and goes on working until its time. A delay of zero,
  // below zero or NaN fails this test and queues the object for the next flush.
  if (delay > 0.0f) {
    ScheduleDestroy(DelayedDestroy{Handle<GameObject>(object), {}}, delay);
    return;
  }
  if (object.destroyPending_) return;
  MarkPending(object);
  pendingObjects_.emplace_back(object);
}

void World::Destroy(Component& component, float delay) {
  if (component.gameObject_->world_ != this) {
    throw std::invalid_argument("cannot destroy a component of \"" + component.gameObject_->name() +
                                "\": it belongs to another device");
  }
  if (delay > 0.0f) {
    // The object handle stays empty, and RunDelayedDestroys acts on whichever handle is set.
    ScheduleDestroy(DelayedDestroy{{}, Handle<Component>(component)}, delay);
    return;
  }
  if (component.destroyPending_) return;
  component.destroyPending_ = true;
  pendingComponents_.emplace_back(component);
}

void World::RunDelayedDestroys(double now) {
  const std::uint64_t limit = delayedDestroyTimes_.nextSequence();
  TimerQueue::Entry entry{};
  while (delayedDestroyTimes_.PopDue(now, limit, entry)) {
    const auto slot = static_cast<std::size_t>(entry.payload);
    // The slot is emptied and released before Destroy is called, so it can be reused at once. A
    // target that has died in the meantime reads as none and is passed over.
    DelayedDestroy due = std::move(delayedDestroys_[slot]);
    delayedDestroys_[slot] = {};
    freeDelayedDestroys_.push_back(slot);
    if (GameObject* object = due.object.Get()) Destroy(*object);
    if (Component* component = due.component.Get()) Destroy(*component);
  }
}

// The flag goes on the root because DestroySceneObjects looks at nothing below the roots.
void World::DontDestroyOnLoad(GameObject& object) { object.root().dontDestroyOnLoad_ = true; }

void World::FlushDestroyed() {
  // OnDisable and OnDestroy may request further destruction, so rounds go on until both queues are
  // empty. Swapping each queue out keeps such requests from changing the vector being walked.
  while (!pendingObjects_.empty() || !pendingComponents_.empty()) {
    std::vector<Handle<GameObject>> objects;
    objects.swap(pendingObjects_);
    for (const auto& handle : objects) {
      // The handle is empty when an earlier entry already took this object down with its parent.
      if (GameObject* object = handle.Get()) DestroyNow(*object);
    }
    std::vector<Handle<Component>> components;
    components.swap(pendingComponents_);
    for (const auto& handle : components) {
      if (Component* component = handle.Get()) DestroyNow(*component);
    }
  }
}

void World::CollectPostOrder(GameObject& object, std::vector<GameObject*>& out) {
  // For A with children B and C, where B has child D, the order is D, B, C, A.
  for (const auto& child : object.children_) CollectPostOrder(*child, out);
  out.push_back(&object);
}

void World::Retire(Component& component) {
  component.live_ = false;
  component.destroyPending_ = true;
  Untrack(component);
  if (component.startQueued_) {
    // The queue entries are nulled, not erased, because RunPendingStarts may be walking
    // startBatch_ by index when this happens.
    std::replace(startQueue_.begin(), startQueue_.end(), &component, static_cast<Component*>(nullptr));
    std::replace(startBatch_.begin(), startBatch_.end(), &component, static_cast<Component*>(nullptr));
    component.startQueued_ = false;
  }
  if (component.wakeQueued_) {
    std::erase(batchComponents_, &component);
    component.wakeQueued_ = false;
  }
  component.StopAllRoutines();
  component.CancelInvoke();
  // From here on handles to the component read as none. This has to happen before its memory is
  // freed.
  if (component.lifeline_) component.lifeline_->alive = false;
}

void World::DestroyNow(GameObject& object) {
  std::vector<GameObject*> order;
  CollectPostOrder(object, order);
  // Marked before any callback, so a Destroy from inside the subtree on one of its own members
  // does nothing.
  MarkPending(object);

  // Every OnDisable first, then every OnDestroy, so a component's OnDisable
  // can still rely on the rest of the subtree being intact.
  for (GameObject* at : order) {
    at->activeInHierarchy_ = false;
    for (std::size_t i = 0; i < at->components_.size(); ++i) DisableComponent(*at->components_[i]);
  }
  for (GameObject* at : order) {
    for (std::size_t i = 0; i < at->components_.size(); ++i) {
      Component& component = *at->components_[i];
      // A component that never had Awake gets no OnDestroy either.
      if (component.awoken_) {
        component.awoken_ = false;  // OnDestroy runs once
        component.OnDestroy();
      }
    }
  }
  // Callbacks may have changed the subtree; retire what is really there now.
  order.clear();
  CollectPostOrder(object, order);
  Tweens& tweens = device_->tweens();
  for (GameObject* at : order) {
    for (const auto& component : at->components_) Retire(*component);
    tweens.Kill(*at);
    at->destroyPending_ = true;
    if (at->lifeline_) at->lifeline_->alive = false;
  }
  // Uses the second collection, so objects that callbacks added under this subtree are counted out
  // too.
  objectCount_ -= order.size();
  // Detached first, so the parent's children or the root list no longer hold the object while its
  // destructors run.
  std::unique_ptr<GameObject> owned = DetachObject(object);
  owned.reset();
}

void World::DestroyNow(Component& component) {
  GameObject& object = *component.gameObject_;
  DisableComponent(component);
  if (component.awoken_) {
    component.awoken_ = false;
    component.OnDestroy();
  }
  // Must come before the erase below, which frees the component: the update lists, the start queue
  // and an open batch may still point to it.
  Retire(component);
  // Searched only now, because OnDestroy may have changed the component list and moved its
  // entries.
  const auto at = std::find_if(object.components_.begin(), object.components_.end(),
                               [&](const auto& p) { return p.get() == &component; });
  if (at != object.components_.end()) object.components_.erase(at);
}

void World::DestroySceneObjects() {
  // Handles are gathered first, since DestroyNow edits roots_ and one root's callbacks may destroy
  // another. Roots created by these callbacks are not in the list and stay.
  std::vector<Handle<GameObject>> leaving;
  for (const auto& root : roots_) {
    if (!root->dontDestroyOnLoad_) leaving.emplace_back(*root);
  }
  for (const auto& handle : leaving) {
    if (GameObject* object = handle.Get()) DestroyNow(*object);
  }
}

void World::DestroyAllObjects() {
  // OnDestroy may make new objects; give it a few rounds, then stop listening.
  constexpr int kRounds = 8;
  // Objects made in one round are the roots of the next, and the loop ends early once none are
  // left.
  for (int round = 0; round < kRounds && !roots_.empty(); ++round) {
    std::vector<Handle<GameObject>> all;
    for (const auto& root : roots_) all.emplace_back(*root);
    for (const auto& handle : all) {
      if (GameObject* object = handle.Get()) DestroyNow(*object);
    }
  }
  if (!roots_.empty()) {
    spdlog::warn("device \"{}\": {} objects made during shutdown were freed without OnDestroy", device_->name(),
                 roots_.size());
    for (const auto& root : roots_) {
      std::vector<GameObject*> order;
      CollectPostOrder(*root, order);
      for (GameObject* at : order) {
        // No callbacks run on this path, but queues and handles must still let go of the
        // components before roots_ is cleared.
        for (const auto& component : at->components_) Retire(*component);
        if (at->lifeline_) at->lifeline_->alive = false;
      }
    }
    roots_.clear();
    objectCount_ = 0;
  }
  pendingObjects_.clear();
  pendingComponents_.clear();
}

// ---- queries ------------------------------------------------------------------

namespace {

// Visits active objects depth first until `visit` returns true.
template <class Visit>
bool VisitActive(std::span<const std::unique_ptr<GameObject>> level, const Visit& visit) {
  for (const auto& object : level) {
    // Descendants of an inactive object are inactive too, so the whole branch can be skipped.
    if (!object->activeInHierarchy()) continue;
    if (visit(*object)) return true;
    if (VisitActive(object->children(), visit)) return true;
  }
  return false;
}

}  // namespace

GameObject* World::Find(std::string_view nameOrPath) const {
  GameObject* found = nullptr;
  const std::size_t slash = nameOrPath.find('/');
  if (slash != std::string_view::npos) {
    // "Ship/Deck/Gun" splits into root name "Ship" and remaining path "Deck/Gun". With "Ship/" the
    // rest is empty and the root itself is the answer.
    const std::string_view first = nameOrPath.substr(0, slash);
    const std::string_view rest = nameOrPath.substr(slash + 1);
    for (const auto& root : roots_) {
      if (!root->activeInHierarchy() || root->name() != first) continue;
      GameObject* candidate = rest.empty() ? root.get() : root->FindChild(rest);
      // An inactive match does not end the search; another root of the same name may still hold an
      // active one.
      if (candidate != nullptr && candidate->activeInHierarchy()) return candidate;
    }
    return nullptr;
  }
  VisitActive(roots_, [&](GameObject& object) {
    if (object.name() != nameOrPath) return false;
    found = &object;
    return true;
  });
  return found;
}

GameObject* World::FindWithTag(std::string_view tag) const {
  GameObject* found = nullptr;
  VisitActive(roots_, [&](GameObject& object) {
    if (!object.CompareTag(tag)) return false;
    found = &object;
    return true;
  });
  return found;
}

std::vector<GameObject*> World::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> found;
  VisitActive(roots_, [&](GameObject& object) {
    if (object.CompareTag(tag)) found.push_back(&object);
    // Returning false keeps the walk going, so every active match is collected, parents before
    // their children.
    return false;
  });
  return found;
}

}  // namespace tavro::engine
