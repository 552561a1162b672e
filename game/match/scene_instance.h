#pragma once

#include "platform/engine/device.h"
#include "platform/engine/handle.h"

namespace tavro::game {

// The one component of type T in the current match scene, kept on the device
// as a handle: it reads as none once the scene (and so the component) is gone.
template <class T>
struct SceneInstance {
  engine::Handle<T> component;

  static void Set(engine::Device& device, T& instance) {
    auto* slot = device.Find<SceneInstance<T>>();
    if (slot == nullptr) slot = &device.Emplace<SceneInstance<T>>();
    slot->component = &instance;
  }
  // Forgets `instance` if it is the one kept.
  static void Clear(engine::Device& device, const T& instance) {
    auto* slot = device.Find<SceneInstance<T>>();
    if (slot != nullptr && slot->component.Get() == &instance) slot->component = nullptr;
  }
  static T* Of(engine::Device& device) {
    const auto* slot = device.Find<SceneInstance<T>>();
    return slot != nullptr ? slot->component.Get() : nullptr;
  }
};

}  // namespace tavro::game
