#include "game/match/props_controller.h"

#include <random>
#include <stdexcept>
#include <string>

#include "game/match/prop.h"
#include "platform/engine/device.h"

namespace tavro::game {

namespace {

struct PropsControllerSlot {
  engine::Handle<PropsController> controller;
};

}  // namespace

PropsController* PropsController::instance() {
  engine::Device* device = engine::Device::CurrentOrNull();
  if (device == nullptr) return nullptr;
  const auto* slot = device->Find<PropsControllerSlot>();
  return slot != nullptr ? slot->controller.Get() : nullptr;
}

void PropsController::OnEnable() { device().FindOrEmplace<PropsControllerSlot>().controller = this; }

void PropsController::OnDisable() {
  auto* slot = device().Find<PropsControllerSlot>();
  if (slot != nullptr && slot->controller.Get() == this) slot->controller = nullptr;
}

int PropsController::GetRandomPropId() {
  if (props.empty()) return -1;
  std::uniform_int_distribution<int> pick(0, static_cast<int>(props.size()) - 1);
  return pick(device().Random());
}

void PropsController::SetProp(int id) {
  if (id < 0 || id >= static_cast<int>(props.size())) {
    throw std::out_of_range("PropsController.SetProp: no prop " + std::to_string(id) + " of " +
                            std::to_string(props.size()));
  }
  if (currentProp >= 0 && currentProp < static_cast<int>(props.size())) {
    if (auto* shown = props[static_cast<std::size_t>(currentProp)].Get()) shown->Active(false);
  }
  if (auto* prop = props[static_cast<std::size_t>(id)].Get()) prop->Active(true);
  currentProp = id;
}

}  // namespace tavro::game
