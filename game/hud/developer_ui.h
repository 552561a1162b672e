#pragma once

#include "game/hud/ui_panel.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// The developer's label in a corner of the match screen.
class DeveloperUI : public UIPanel {
 public:
  engine::Handle<engine::Text> developerName;
};

// Builds "developerUI" under parent with its label registered as "developerName".
DeveloperUI BuildDeveloperUI(engine::Device& device, engine::GameObject& parent);

}  // namespace tavro::game
