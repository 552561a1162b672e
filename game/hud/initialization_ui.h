#pragma once

#include "game/hud/ui_panel.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class CanvasGroup;
class Device;
class GameObject;
class Image;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// The screen that covers a match scene while it starts (map picture and
// name over a black fader) and while the player quits.
class InitializationUI : public UIPanel {
 public:
  engine::Handle<engine::CanvasGroup> initializationPanel;
  engine::Handle<engine::Image> initializationFader;
  engine::Handle<engine::Image> initializationMapImage;
  engine::Handle<engine::Text> initializationMapName;
};

// Builds "initializationUI" under parent, hidden, with its widgets
// registered by their field names.
InitializationUI BuildInitializationUI(engine::Device& device, engine::GameObject& parent);

}  // namespace tavro::game
