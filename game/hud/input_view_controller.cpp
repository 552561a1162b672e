/*
 * Turns clicks on the movement buttons into presses of the device's input and decides which of
 * those buttons show. The run button has one gate, which also asks the mode, and each change of
 * the whole panel is logged as a match event.
 */
#include "game/hud/input_view_controller.h"

#include <nlohmann/json.hpp>

#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/match_event_log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input/input.h"
#include "platform/engine/ui/button.h"

namespace tavro::game {
namespace {

// Without a match controller or a mode the answer is no, so the run button stays hidden.
bool ModeEnablesRun() {
  const GameController* controller = GameController::Instance();
  return controller != nullptr && controller->GameMode() != nullptr && controller->GameMode()->Settings().EnableRun();
}

void SetButtonActive(const engine::Handle<engine::Button>& button, bool active) {
  if (button) button->gameObject().SetActive(active);
}

}  // namespace

void InputViewController::Awake() {
  // A touch of a button is a tap of the input's button of the same meaning.
  const auto bindTap = [this](const engine::Handle<engine::Button>& button, std::string_view control) {
    if (!button) return;
    // Copies the view, not the characters, so control must name text that outlives the
    // subscription, as the input's constants do.
    bindings_.push_back(button->onClick.Subscribe([this, control] {
      auto& input = engine::Input::Of(device());
      input.SetButton(control, true);
      // Released in the same click, so a touch never leaves the button held down.
      input.SetButton(control, false);
    }));
  };
  bindTap(controlsUI.jumpButton, engine::Input::kJump);
  bindTap(controlsUI.crouchButton, engine::Input::kCrouch);
  bindTap(controlsUI.runButton, engine::Input::kRun);
}

void InputViewController::Start() { SetActiveRunButton(true); }

void InputViewController::SetActiveControl(bool run, bool crouch, bool jump, bool /*joystic*/) {
  SetButtonActive(controlsUI.crouchButton, crouch);
  SetButtonActive(controlsUI.jumpButton, jump);
  // Goes through the gate instead of setting the button directly: run may be true here and the
  // button still stays hidden in a mode without running.
  SetActiveRunButton(run);
}

void InputViewController::SetActiveRunButton(bool active) {
  SetButtonActive(controlsUI.runButton, active && ModeEnablesRun());
}

void InputViewController::Show() {
  controlsUI.Show();
  LogMatchEvent("controls", {{"shown", true}});
}

void InputViewController::Hide() {
  controlsUI.Hide();
  LogMatchEvent("controls", {{"shown", false}});
}

}  // namespace tavro::game
