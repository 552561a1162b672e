#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"

namespace tavro::engine {

class World;

// What a widget field names: a plain object (a panel, a container) or a
// component on one (a button, a text). Reads as none once its target is gone.
class WidgetRef {
 public:
  WidgetRef() = default;
  WidgetRef(GameObject* object);    // NOLINT: registered like the field it stands for
  WidgetRef(GameObject& object);    // NOLINT
  WidgetRef(Component* component);  // NOLINT
  WidgetRef(Component& component);  // NOLINT
  WidgetRef(Transform* transform);  // NOLINT: stands for its object
  template <class T>
  WidgetRef(const Handle<T>& handle) : WidgetRef(handle.Get()) {}  // NOLINT

  // The object, or the component's object; none once destroyed.
  [[nodiscard]] GameObject* gameObject() const;
  // The registered component; none for a plain object.
  [[nodiscard]] Component* component() const { return component_.Get(); }
  // The registered component when it is a T, otherwise the first T on the object.
  template <class T>
  [[nodiscard]] T* As() const {
    if (auto* own = dynamic_cast<T*>(component())) return own;
    GameObject* object = gameObject();
    return object != nullptr ? object->GetComponent<T>() : nullptr;
  }
  [[nodiscard]] bool IsAlive() const { return gameObject() != nullptr; }
  explicit operator bool() const { return IsAlive(); }

 private:
  Handle<GameObject> object_;
  Handle<Component> component_;
  bool isComponent_ = false;
};

// The widget fields of the components on one object, by field name, so that
// bots, scenario scripts and tests can find "pickUpButton" the way the code
// names it. An array field holds one entry per index.
//
//   auto& widgets = WidgetRegistry::On(gameObject());
//   widgets.Register("pickUpButton", pickUpButton);
//   widgets.RegisterArray("menuPanels", menuPanels);
//
// The registry's scope (by default its object's name) qualifies names in
// lookups: "menuUI.sensitivity" only matches in registries scoped "menuUI".
class WidgetRegistry : public Component {
 public:
  // The registry on `object`, added on first use.
  static WidgetRegistry& On(GameObject& object);

  [[nodiscard]] std::string scope() const;
  void SetScope(std::string scope) { scope_ = std::move(scope); }

  // Registering a field again replaces it. A field may be registered with no
  // target (an unbound slot); it then finds nothing. Field names must be
  // non-empty and free of '.' (std::invalid_argument otherwise).
  void Register(std::string_view field, WidgetRef widget);
  void Register(std::string_view field, std::size_t index, WidgetRef widget);
  template <class Container>
  void RegisterArray(std::string_view field, const Container& widgets) {
    std::vector<WidgetRef> refs;
    for (const auto& widget : widgets) refs.emplace_back(widget);
    SetArray(field, std::move(refs));
  }

  // Creates the object `field` under `parent` (this registry's object when
  // none), registers it under its name and returns it: how layout code
  // builds a panel's named widgets.
  GameObject& AddObject(std::string_view field, GameObject* parent = nullptr);
  // The same with a component T on the new object, registered as the field.
  template <class T>
  T& Add(std::string_view field, GameObject* parent = nullptr) {
    T& widget = CreateChild(field, parent).template AddComponent<T>();
    Register(field, widget);
    return widget;
  }

  // The live target of field[index], or none.
  [[nodiscard]] WidgetRef Lookup(std::string_view field, std::size_t index = 0) const;
  // Number of entries of the field (0 when not registered).
  [[nodiscard]] std::size_t Count(std::string_view field) const;
  [[nodiscard]] std::vector<std::string> Fields() const;

 private:
  static void CheckFieldName(std::string_view field);
  GameObject& CreateChild(std::string_view name, GameObject* parent);
  void SetArray(std::string_view field, std::vector<WidgetRef> widgets);

  std::optional<std::string> scope_;
  std::map<std::string, std::vector<WidgetRef>, std::less<>> fields_;
};

// Finds a widget by field name (optionally "scope.field") and index in the
// registries on `root` and below, nearest first (breadth first, children in
// order), inactive objects included so that hidden widgets can be inspected.
// None when no registry has a live target under that name.
[[nodiscard]] WidgetRef FindWidget(const GameObject& root, std::string_view name, std::size_t index = 0);
// The same over every root object of the world.
[[nodiscard]] WidgetRef FindWidget(const World& world, std::string_view name, std::size_t index = 0);

template <class T>
[[nodiscard]] T* FindWidget(const GameObject& root, std::string_view name, std::size_t index = 0) {
  return FindWidget(root, name, index).template As<T>();
}
template <class T>
[[nodiscard]] T* FindWidget(const World& world, std::string_view name, std::size_t index = 0) {
  return FindWidget(world, name, index).template As<T>();
}

// Every registered field of the world as "scope.field", sorted; for messages
// that tell a script author which names exist.
[[nodiscard]] std::vector<std::string> KnownWidgetNames(const World& world);

}  // namespace tavro::engine
