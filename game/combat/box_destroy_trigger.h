#pragma once

#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/physics/trigger_listener.h"

namespace tavro::game {

class WeaponBoxScript;

// The touch volume of a weapon box: every contact that starts on it is
// passed to the box, which keeps only the local player's.
class BoxDestroyTrigger : public engine::Component, public engine::TriggerListener {
 public:
  engine::Handle<WeaponBoxScript> boxScript;

  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override { (void)other; }
};

}  // namespace tavro::game
