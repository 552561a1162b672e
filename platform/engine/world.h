#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/timer_queue.h"

namespace tavro::engine {

class Component;
class Device;

// The objects of one device, their lifecycle and the per-frame update lists.
class World {
 public:
  explicit World(Device& device);
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  ~World();

  [[nodiscard]] Device& device() const { return *device_; }

  // A new, active object: a root at the origin, or under `parent` at the
  // parent's origin (identity local transform).
  GameObject& CreateObject(std::string name, GameObject* parent = nullptr);

  // Marks the object (with its children) or the component for destruction
  // at the end of the frame, or of the first frame `delay` seconds from now.
  // Destruction runs OnDisable on every live component of the subtree and then
  // OnDestroy on every awoken one, children before parents and components in
  // the order they were added; then every handle to them reads as none.
  void Destroy(GameObject& object, float delay = 0.0f);
  void Destroy(Component& component, float delay = 0.0f);
  // Keep the object's root (and so the object) alive across scene loads.
  void DontDestroyOnLoad(GameObject& object);

  // First active object with this name (a '/' path walks from a root), or none.
  [[nodiscard]] GameObject* Find(std::string_view nameOrPath) const;
  // First active object with the tag, or none.
  [[nodiscard]] GameObject* FindWithTag(std::string_view tag) const;
  [[nodiscard]] std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;

  template <class T>
  [[nodiscard]] T* FindObjectOfType(bool includeInactive = false) const {
    for (const auto& root : roots_) {
      if (T* found = root->GetComponentInChildren<T>(includeInactive)) return found;
    }
    return nullptr;
  }
  template <class T>
  [[nodiscard]] std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> found;
    for (const auto& root : roots_) {
      auto more = root->GetComponentsInChildren<T>(includeInactive);
      found.insert(found.end(), more.begin(), more.end());
    }
    return found;
  }

  [[nodiscard]] std::span<const std::unique_ptr<GameObject>> roots() const { return roots_; }
  [[nodiscard]] std::size_t objectCount() const { return objectCount_; }

  // While a batch is open, components added to active objects are woken
  // (Awake, OnEnable) only when the outermost batch closes, in the order they
  // were added, so that Awake sees the whole instantiated hierarchy.
  class [[nodiscard]] Batch {
   public:
    explicit Batch(World& world);
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch() noexcept(false);

   private:
    World* world_;
  };

  // Frame phases, run by Device::Step in this order.
  void RunPendingStarts();
  void RunFixedUpdate();
  void RunUpdate();
  void RunLateUpdate();
  void RunDelayedDestroys(double now);
  void FlushDestroyed();
  // Destroys every root not kept by DontDestroyOnLoad (at once, with the usual callbacks).
  void DestroySceneObjects();
  // Destroys everything (device shutdown).
  void DestroyAllObjects();

 private:
  friend class GameObject;
  friend class Component;

  enum class UpdateKind { Update, FixedUpdate, LateUpdate };
  // An object or a component (the other handle stays empty) due for destruction.
  struct DelayedDestroy {
    Handle<GameObject> object;
    Handle<Component> component;
  };
  struct UpdateList {
    std::vector<Component*> entries;
    bool hasGaps = false;
  };

  // Lifecycle helpers called by GameObject and Component.
  void OnComponentAttached(Component& component);
  void ActivateSubtree(GameObject& object);
  void DeactivateSubtree(GameObject& object);
  void WakeComponent(Component& component);
  void EnableComponent(Component& component);
  void DisableComponent(Component& component);
  void QueueStart(Component& component);
  void Track(Component& component);
  void Untrack(Component& component);
  void List(UpdateList& list, std::int32_t& index, Component& component);
  void Unlist(UpdateList& list, std::int32_t& index);
  void Compact(UpdateList& list, UpdateKind kind);
  void RunList(UpdateList& list, UpdateKind kind);
  void CloseBatch();

  std::unique_ptr<GameObject> DetachObject(GameObject& object);
  void AttachObject(std::unique_ptr<GameObject> object, GameObject* parent, std::size_t index);
  void DestroyNow(GameObject& object);
  void DestroyNow(Component& component);
  void CollectPostOrder(GameObject& object, std::vector<GameObject*>& out);
  void Retire(Component& component);
  void MarkPending(GameObject& object);
  void ScheduleDestroy(DelayedDestroy target, float delay);

  Device* device_;
  std::vector<std::unique_ptr<GameObject>> roots_;
  std::size_t objectCount_ = 0;
  UpdateList update_;
  UpdateList fixedUpdate_;
  UpdateList lateUpdate_;
  std::vector<Component*> startQueue_;
  std::vector<Component*> startBatch_;  // reused buffer for RunPendingStarts
  int batchDepth_ = 0;
  std::vector<Component*> batchComponents_;
  std::vector<Handle<GameObject>> pendingObjects_;
  std::vector<Handle<Component>> pendingComponents_;
  TimerQueue delayedDestroyTimes_;
  std::vector<DelayedDestroy> delayedDestroys_;
  std::vector<std::size_t> freeDelayedDestroys_;
};

}  // namespace tavro::engine
