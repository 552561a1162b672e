#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/transform.h"

namespace tavro::engine {

class Device;
class World;

// An object of a device's world: a name, a tag, a layer, an active flag, a
// place in the hierarchy (it owns its children), a Transform and the
// components it owns. Made by World::CreateObject (or Device::CreateObject /
// Instantiate) and removed by Destroy at the end of a frame.
class GameObject {
 public:
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();

  [[nodiscard]] const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  [[nodiscard]] const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  [[nodiscard]] bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  [[nodiscard]] int layer() const { return layer_; }
  // Throws std::out_of_range unless 0 <= layer <= 31.
  void SetLayer(int layer);

  [[nodiscard]] bool activeSelf() const { return activeSelf_; }
  [[nodiscard]] bool activeInHierarchy() const { return activeInHierarchy_; }
  // Switching an object on wakes and enables its components (and those of
  // its active children); switching it off disables them and stops their routines.
  void SetActive(bool active);

  // Hierarchy. A parent from another world, the object itself or one of its
  // descendants is refused with std::invalid_argument.
  [[nodiscard]] GameObject* parent() const { return parent_; }
  [[nodiscard]] GameObject& root();
  void SetParent(GameObject* parent, bool worldPositionStays = true);
  [[nodiscard]] std::size_t childCount() const { return children_.size(); }
  // Throws std::out_of_range for an index past the last child.
  [[nodiscard]] GameObject& GetChild(std::size_t index) const;
  [[nodiscard]] std::span<const std::unique_ptr<GameObject>> children() const { return children_; }
  [[nodiscard]] std::size_t GetSiblingIndex() const;
  void SetSiblingIndex(std::size_t index);  // clamped to the last place
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  [[nodiscard]] bool IsChildOf(const GameObject& ancestor) const;
  // A descendant by name, or by a path of names separated by '/'; inactive ones included.
  [[nodiscard]] GameObject* FindChild(std::string_view path) const;

  [[nodiscard]] Transform& transform() { return transform_; }
  [[nodiscard]] const Transform& transform() const { return transform_; }
  [[nodiscard]] World& world() const { return *world_; }
  [[nodiscard]] Device& device() const;

  // Set by Destroy; the object stays usable until the end of the frame.
  [[nodiscard]] bool destroyPending() const { return destroyPending_; }
  [[nodiscard]] bool dontDestroyOnLoad() const { return dontDestroyOnLoad_; }

  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "components derive from tavro::engine::Component");
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& component = *owned;
    AttachComponent(std::move(owned));
    return component;
  }

  template <class T>
  [[nodiscard]] T* GetComponent() const {
    for (const auto& component : components_) {
      if (auto* match = dynamic_cast<T*>(component.get())) return match;
    }
    return nullptr;
  }

  template <class T>
  [[nodiscard]] std::vector<T*> GetComponents() const {
    std::vector<T*> found;
    CollectComponents(found);
    return found;
  }

  // This object first, then its descendants depth first. Inactive objects are
  // skipped unless `includeInactive`.
  template <class T>
  [[nodiscard]] T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* own = GetComponent<T>()) return own;
    for (const auto& child : children_) {
      if (T* found = child->GetComponentInChildren<T>(includeInactive)) return found;
    }
    return nullptr;
  }

  template <class T>
  [[nodiscard]] std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> found;
    CollectComponentsInChildren(found, includeInactive);
    return found;
  }

  // This object first, then its parents.
  template <class T>
  [[nodiscard]] T* GetComponentInParent(bool includeInactive = false) const {
    for (const GameObject* at = this; at != nullptr; at = at->parent_) {
      if (!includeInactive && !at->activeInHierarchy_) continue;
      if (T* found = at->GetComponent<T>()) return found;
    }
    return nullptr;
  }

  [[nodiscard]] std::span<const std::unique_ptr<Component>> components() const { return components_; }

 private:
  friend class World;
  friend std::shared_ptr<detail::Lifeline> detail::LifelineOf(const GameObject& object);

  GameObject(World& world, std::string name);

  void AttachComponent(std::unique_ptr<Component> component);

  template <class T>
  void CollectComponents(std::vector<T*>& out) const {
    for (const auto& component : components_) {
      if (auto* match = dynamic_cast<T*>(component.get())) out.push_back(match);
    }
  }
  template <class T>
  void CollectComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    CollectComponents(out);
    for (const auto& child : children_) child->CollectComponentsInChildren(out, includeInactive);
  }

  World* world_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyPending_ = false;
  bool dontDestroyOnLoad_ = false;
  GameObject* parent_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Transform transform_{*this};
  mutable std::shared_ptr<detail::Lifeline> lifeline_;
};

// Shows or hides the object a handle names; nothing once it is gone.
inline void SetActive(const Handle<GameObject>& object, bool active) {
  if (object) object->SetActive(active);
}

}  // namespace tavro::engine
