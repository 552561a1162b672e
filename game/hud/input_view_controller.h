#pragma once

#include <vector>

#include "game/hud/controls_ui.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"

namespace tavro::game {

// Drives the on-screen movement controls: which buttons show, and the taps
// that reach the device's input.
class InputViewController : public engine::Component {
 public:
  ControlsUI controlsUI;

  void Init() {}
  // The joystick flag is accepted for the callers' sake; the joystick always stays.
  void SetActiveControl(bool run, bool crouch, bool jump, bool joystic);
  // Shown only when asked and the mode lets players run.
  void SetActiveRunButton(bool active);
  void Show();
  void Hide();

 private:
  void Awake() override;
  // The run button starts as the mode allows.
  void Start() override;

  std::vector<engine::Subscription> bindings_;
};

}  // namespace tavro::game
