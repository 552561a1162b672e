#pragma once

#include "platform/engine/component.h"
#include "platform/engine/physics/trigger_listener.h"

namespace tavro::game {

// A loose weapon object of the older pick-up: it tells the WeaponPickUp on
// the root of a touching object tagged "Player" that it is in reach, and
// takes that back when the object leaves.
class WeaponItem : public engine::Component, public engine::TriggerListener {
 public:
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
};

}  // namespace tavro::game
