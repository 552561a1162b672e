/*
 * Keeps a scene's list of props and switches which one is visible, registering itself per device
 * while enabled so that instance can find it. GetRandomPropId supplies an index for SetProp, but
 * its -1 for an empty list must be caught first, because SetProp throws on it.
 */
#include "game/match/props_controller.h"

#include <random>
#include <stdexcept>
#include <string>

#include "game/match/prop.h"
#include "game/match/scene_instance.h"
#include "platform/engine/device.h"

namespace tavro::game {

PropsController* PropsController::instance() {
  engine::Device* device = engine::Device::CurrentOrNull();
  return device != nullptr ? SceneInstance<PropsController>::Of(*device) : nullptr;
}

void PropsController::OnEnable() { SceneInstance<PropsController>::Set(device(), *this); }

void PropsController::OnDisable() { SceneInstance<PropsController>::Clear(device(), *this); }

int PropsController::GetRandomPropId() {
  if (props.empty()) return -1;
  // Both bounds are inclusive, hence the minus one: 5 props give 0 to 4.
  std::uniform_int_distribution<int> pick(0, static_cast<int>(props.size()) - 1);
  return pick(device().Random());
}

void PropsController::SetProp(int id) {
  if (id < 0 || id >= static_cast<int>(props.size())) {
    throw std::out_of_range("PropsController.SetProp: no prop " + std::to_string(id) + " of " +
                            std::to_string(props.size()));
  }
  // Hiding comes before showing, so choosing the current prop again leaves it visible. The initial
  // -1 skips this step.
  if (currentProp >= 0 && currentProp < static_cast<int>(props.size())) {
    if (auto* shown = props[static_cast<std::size_t>(currentProp)].Get()) shown->Active(false);
  }
  if (auto* prop = props[static_cast<std::size_t>(id)].Get()) prop->Active(true);
  currentProp = id;
}

}  // namespace tavro::game
