#pragma once

#include "game/hud/ui_panel.h"
#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
class Image;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// The status panel: the large main status line, the full-screen fader with
// its caption and sub-caption, and the scrolling feed.
class StatusUI : public engine::Component, public UIPanel {
 public:
  engine::Handle<engine::Text> mainStatus;
  engine::Handle<engine::Text> midleStatus;
  engine::Handle<engine::Text> midleSubStatus;
  engine::Handle<engine::Image> fader;
  engine::Handle<engine::GameObject> statusParent;

  // Builds the panel with its widgets (registered by field name) under parent.
  static StatusUI& Create(engine::Device& device, engine::GameObject* parent);
  // One feed line as statusElement describes it: an object whose first child
  // text shows the line, made inactive at the origin.
  static engine::GameObject& CreateStatusElement(engine::Device& device);
};

}  // namespace tavro::game
