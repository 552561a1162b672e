/*
 * Carries out an object's tree and activity changes, leaving the transfer of ownership and the
 * switching of whole subtrees to its World. A change of flag or parent is recorded first, and the
 * world is asked to switch the subtree only if the effective state is affected. Handles learn of
 * the object's end through a shared lifeline that the destructor marks dead.
 */
#include "platform/engine/game_object.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/engine/world.h"

namespace tavro::engine {

namespace detail {

std::shared_ptr<Lifeline> LifelineOf(const GameObject& object) {
  // Made on the first request, so an object that no handle names allocates none; later handles
  // share the same one.
  if (!object.lifeline_) object.lifeline_ = std::make_shared<Lifeline>();
  return object.lifeline_;
}

std::shared_ptr<Lifeline> LifelineOf(const Transform& transform) { return LifelineOf(transform.gameObject()); }

}  // namespace detail

GameObject::GameObject(World& world, std::string name) : world_(&world), name_(std::move(name)) {}

GameObject::~GameObject() {
  if (lifeline_) lifeline_->alive = false;
}

void GameObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) {
    throw std::out_of_range("layer of \"" + name_ + "\" must be 0..31, got " + std::to_string(layer));
  }
  layer_ = layer;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  const bool parentActive = parent_ == nullptr || parent_->activeInHierarchy_;
  // Under an inactive parent the effective state cannot change, so only the object's own flag is
  // recorded.
  if (!parentActive) return;
  if (active) {
    world_->ActivateSubtree(*this);
  } else {
    world_->DeactivateSubtree(*this);
  }
}

GameObject& GameObject::root() {
  GameObject* at = this;
  while (at->parent_ != nullptr) at = at->parent_;
  return *at;
}

void GameObject::SetParent(GameObject* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  if (parent != nullptr) {
    if (parent->world_ != world_) {
      throw std::invalid_argument("cannot parent \"" + name_ + "\" to \"" + parent->name_ + "\" of another device");
    }
    // A cycle would make the parent walks in root() and IsChildOf endless.
    if (parent == this || parent->IsChildOf(*this)) {
      throw std::invalid_argument("cannot parent \"" + name_ + "\" to itself or its descendant \"" + parent->name_ +
                                  "\"");
    }
  }
  // Read before the move, because afterwards these would be worked out from the new parent.
  const glm::vec3 position = transform_.position();
  const glm::quat rotation = transform_.rotation();
  const glm::vec3 scale = transform_.lossyScale();

  world_->AttachObject(world_->DetachObject(*this), parent, SIZE_MAX);
  transform_.Touch();

  if (worldPositionStays) {
    transform_.SetPosition(position);
    transform_.SetRotation(rotation);
    const glm::vec3 parentScale = parent != nullptr ? parent->transform_.lossyScale() : glm::vec3(1.0f);
    glm::vec3 local = scale;
    // A world scale of 6 under a parent scale of 2 becomes a local 3. An axis where the parent's
    // scale is zero cannot be divided, so it keeps the world value.
    for (int axis = 0; axis < 3; ++axis) {
      if (parentScale[axis] != 0.0f) local[axis] = scale[axis] / parentScale[axis];
    }
    transform_.SetLocalScale(local);
  }

  const bool nowActive = activeSelf_ && (parent == nullptr || parent->activeInHierarchy_);
  if (nowActive != activeInHierarchy_) {
    if (nowActive) {
      world_->ActivateSubtree(*this);
    } else {
      world_->DeactivateSubtree(*this);
    }
  }
}

GameObject& GameObject::GetChild(std::size_t index) const {
  if (index >= children_.size()) {
    throw std::out_of_range("\"" + name_ + "\" has " + std::to_string(children_.size()) + " children, no child " +
                            std::to_string(index));
  }
  return *children_[index];
}

std::size_t GameObject::GetSiblingIndex() const {
  // An object without a parent has the world's roots as its siblings.
  const std::span<const std::unique_ptr<GameObject>> siblings =
      parent_ != nullptr ? std::span<const std::unique_ptr<GameObject>>(parent_->children_) : world_->roots();
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == this) return i;
  }
  return 0;
}

void GameObject::SetSiblingIndex(std::size_t index) {
  // The object is detached first, so the index counts the other siblings only: in A, B, C, moving
  // A to 1 gives B, A, C.
  world_->AttachObject(world_->DetachObject(*this), parent_, index);
}

void GameObject::SetAsLastSibling() { SetSiblingIndex(SIZE_MAX); }

bool GameObject::IsChildOf(const GameObject& ancestor) const {
  for (const GameObject* at = parent_; at != nullptr; at = at->parent_) {
    if (at == &ancestor) return true;
  }
  return false;
}

GameObject* GameObject::FindChild(std::string_view path) const {
  const std::vector<std::unique_ptr<GameObject>>* level = &children_;
  GameObject* found = nullptr;
  // Each pass matches one segment against direct children and takes the first match, without going
  // back: if two children are named "a", "a/b" searches only the first. An empty path gives null.
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    found = nullptr;
    for (const auto& child : *level) {
      if (child->name_ == segment) {
        found = child.get();
        break;
      }
    }
    if (found == nullptr) return nullptr;
    level = &found->children_;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return found;
}

Device& GameObject::device() const { return world_->device(); }

void GameObject::AttachComponent(std::unique_ptr<Component> component) {
  Component& attached = *component;
  attached.gameObject_ = this;
  // The owner pointer and the list entry are set before the world is told, so the component is
  // already reachable from its object by then.
  components_.push_back(std::move(component));
  world_->OnComponentAttached(attached);
}

}  // namespace tavro::engine
