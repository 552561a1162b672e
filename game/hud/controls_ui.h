#pragma once

#include "game/hud/ui_panel.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

// The on-screen movement controls: the climb, crouch, run and jump buttons
// and the joystick's touch area, and the push-to-talk button beside them.
class ControlsUI : public UIPanel {
 public:
  engine::Handle<engine::Button> climbButton;
  engine::Handle<engine::Button> crouchButton;
  engine::Handle<engine::Button> runButton;
  engine::Handle<engine::Button> jumpButton;
  engine::Handle<engine::Button> pushToTalkButton;
  engine::Handle<engine::GameObject> joystickArea;
};

// Builds the controls panel "controlsUI" under parent, hidden, with every
// widget registered by its field name.
ControlsUI BuildControlsUI(engine::Device& device, engine::GameObject& parent);

}  // namespace tavro::game
