#pragma once

#include "game/hud/ui_panel.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
class Image;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// The local player's health read-out and the full-screen pain overlay. The
// overlay is not part of the read-out's group, so it flashes also in modes
// that show no health.
class HealthUI : public UIPanel {
 public:
  engine::Handle<engine::Text> health;
  engine::Handle<engine::Image> pain;
};

// Builds "healthUI" (hidden) and the overlay "pain" (hidden, transparent)
// under parent, registered by their field names.
HealthUI BuildHealthUI(engine::Device& device, engine::GameObject& parent);

}  // namespace tavro::game
