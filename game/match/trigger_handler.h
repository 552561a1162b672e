#pragma once

#include "platform/engine/component.h"
#include "platform/engine/content/scene_events_data.h"
#include "platform/engine/event.h"
#include "platform/engine/physics/trigger_listener.h"

namespace tavro::game {

// A trigger volume that acts on the local character when it enters: puts it
// back on its spawn place, or hurts it. Only the local character is tagged
// "Player", so every client handles its own character alone.
class TriggerHandler : public engine::Component, public engine::TriggerListener {
 public:
  using State = engine::TriggerState;

  State triggerState = State::Damage;
  int id = 0;  // the damage of Damage and Catcher

  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider&) override {}

 private:
  void Awake() override;

  // Lets peers accept the damage this volume deals.
  engine::Subscription ceiling_;
};

}  // namespace tavro::game
