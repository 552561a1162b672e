#pragma once

#include "game/hud/ui_panel.h"
#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// The kill pop-up of a dead player: who killed them, with what, and the
// seconds until the respawn.
class KillerUI : public engine::Component, public UIPanel {
 public:
  engine::Handle<engine::Text> killer;
  engine::Handle<engine::Text> killerWeapon;
  engine::Handle<engine::Text> timeBeforeRespawn;

  // Builds the panel with its widgets (registered by field name) under parent, hidden.
  static KillerUI& Create(engine::Device& device, engine::GameObject* parent);
};

}  // namespace tavro::game
