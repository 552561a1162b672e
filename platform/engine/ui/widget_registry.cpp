/*
 * Stores widget references by field name on objects and finds them again across an object tree.
 * Registration writes into a registry's map of arrays, where a single widget is an array of one. A
 * search splits the name into scope and field, walks the tree and asks each matching registry
 * through Lookup, which hides entries whose target is gone. References hold handles, so a registry
 * does not keep its widgets alive.
 */
#include "platform/engine/ui/widget_registry.h"

#include <algorithm>
#include <deque>
#include <stdexcept>

#include "platform/engine/device.h"
#include "platform/engine/map_keys.h"
#include "platform/engine/world.h"

namespace tavro::engine {

WidgetRef::WidgetRef(GameObject* object) : object_(object) {}
WidgetRef::WidgetRef(GameObject& object) : object_(&object) {}
// A null component leaves the reference unbound, the same as a default-constructed one.
WidgetRef::WidgetRef(Component* component) : component_(component), isComponent_(component != nullptr) {}
WidgetRef::WidgetRef(Component& component) : WidgetRef(&component) {}
// Stored as the object, so component() returns none for it.
WidgetRef::WidgetRef(Transform* transform) : object_(transform != nullptr ? &transform->gameObject() : nullptr) {}

GameObject* WidgetRef::gameObject() const {
  if (isComponent_) {
    const Component* target = component_.Get();
    return target != nullptr ? &target->gameObject() : nullptr;
  }
  return object_.Get();
}

WidgetRegistry& WidgetRegistry::On(GameObject& object) {
  if (auto* existing = object.GetComponent<WidgetRegistry>()) return *existing;
  return object.AddComponent<WidgetRegistry>();
}

// Without an explicit scope the name is read on every call, so renaming the object changes its
// scope.
std::string WidgetRegistry::scope() const { return scope_ ? *scope_ : gameObject().name(); }

void WidgetRegistry::CheckFieldName(std::string_view field) {
  // SplitName cuts at the last dot, so a field containing one could never be looked up.
  if (field.empty() || field.find('.') != std::string_view::npos) {
    throw std::invalid_argument("widget field name \"" + std::string(field) +
                                "\" must be non-empty and contain no '.'");
  }
}

GameObject& WidgetRegistry::CreateChild(std::string_view name, GameObject* parent) {
  // Checked before the object is created, so a refused name leaves no stray child behind.
  CheckFieldName(name);
  return device().CreateObject(std::string(name), parent != nullptr ? parent : &gameObject());
}

GameObject& WidgetRegistry::AddObject(std::string_view field, GameObject* parent) {
  GameObject& object = CreateChild(field, parent);
  Register(field, object);
  return object;
}

void WidgetRegistry::Register(std::string_view field, WidgetRef widget) {
  // Replaces the whole field: registering one widget over an array of three leaves a count of 1.
  SetArray(field, std::vector<WidgetRef>{std::move(widget)});
}

void WidgetRegistry::Register(std::string_view field, std::size_t index, WidgetRef widget) {
  CheckFieldName(field);
  auto it = fields_.find(field);
  if (it == fields_.end()) it = fields_.emplace(std::string(field), std::vector<WidgetRef>{}).first;
  // Gaps become unbound entries: index 2 on a new field gives a count of 3, with 0 and 1 finding
  // nothing. A smaller index never shrinks the array.
  if (it->second.size() <= index) it->second.resize(index + 1);
  it->second[index] = std::move(widget);
}

void WidgetRegistry::SetArray(std::string_view field, std::vector<WidgetRef> widgets) {
  CheckFieldName(field);
  auto it = fields_.find(field);
  if (it == fields_.end()) {
    fields_.emplace(std::string(field), std::move(widgets));
  } else {
    it->second = std::move(widgets);
  }
}

WidgetRef WidgetRegistry::Lookup(std::string_view field, std::size_t index) const {
  const auto it = fields_.find(field);
  if (it == fields_.end() || index >= it->second.size()) return {};
  const WidgetRef& widget = it->second[index];
  return widget.IsAlive() ? widget : WidgetRef{};
}

std::size_t WidgetRegistry::Count(std::string_view field) const {
  const auto it = fields_.find(field);
  // Unbound and dead entries count too, so an index below this number may still find nothing.
  return it == fields_.end() ? 0 : it->second.size();
}

std::vector<std::string> WidgetRegistry::Fields() const { return KeysOf(fields_); }

namespace {

struct WidgetName {
  std::string_view scope;  // empty when unqualified
  std::string_view field;
};

WidgetName SplitName(std::string_view name) {
  // The last dot separates, so a scope may contain dots itself: "a.b.c" gives scope "a.b" and
  // field "c".
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {{}, name};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// Breadth-first over the objects queued in `pending`, nearest first.
WidgetRef Search(std::deque<const GameObject*> pending, std::string_view name, std::size_t index) {
  const WidgetName wanted = SplitName(name);
  while (!pending.empty()) {
    const GameObject* object = pending.front();
    pending.pop_front();
    for (const WidgetRegistry* registry : object->GetComponents<WidgetRegistry>()) {
      if (!wanted.scope.empty() && registry->scope() != wanted.scope) continue;
      // A registry whose entry is unbound or dead does not end the search; a live one further down
      // can still match.
      if (WidgetRef found = registry->Lookup(wanted.field, index)) return found;
    }
    // Children join the back of the queue, behind everything on the current level.
    for (const auto& child : object->children()) pending.push_back(child.get());
  }
  return {};
}

void CollectNames(const GameObject& object, std::vector<std::string>& out) {
  for (const WidgetRegistry* registry : object.GetComponents<WidgetRegistry>()) {
    const std::string scope = registry->scope();
    // Lists fields whether or not their targets are alive, so a name shown here may still find
    // nothing.
    for (const std::string& field : registry->Fields()) out.push_back(scope + "." + field);
  }
  for (const auto& child : object.children()) CollectNames(*child, out);
}

}  // namespace

WidgetRef FindWidget(const GameObject& root, std::string_view name, std::size_t index) {
  return Search({&root}, name, index);
}

WidgetRef FindWidget(const World& world, std::string_view name, std::size_t index) {
  std::deque<const GameObject*> roots;
  // With every root queued up front, all roots are examined before any of their children.
  for (const auto& root : world.roots()) roots.push_back(root.get());
  return Search(std::move(roots), name, index);
}

std::vector<std::string> KnownWidgetNames(const World& world) {
  std::vector<std::string> names;
  for (const auto& root : world.roots()) CollectNames(*root, names);
  std::sort(names.begin(), names.end());
  // Objects sharing a scope can yield the same name twice; unique drops only adjacent repeats, so
  // the sort must come first.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace tavro::engine
