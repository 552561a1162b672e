/*
 * Keeps a device's axis and button values and turns button changes into per-frame edges. SetButton
 * only notes the wanted state and what happened since the last step; BeginStep, run before the
 * frame's updates, publishes that as held, down and up, so button readers see one steady state
 * throughout the frame. Axis values skip this and change at once.
 */
#include "platform/engine/input/input.h"

#include <stdexcept>
#include <string>

#include "platform/engine/device.h"

namespace tavro::engine {

namespace {

// Returns N for an unknown name, which callers compare with the table size.
template <std::size_t N>
std::size_t IndexOf(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return i;
  }
  return N;
}

}  // namespace

Input& Input::Of(Device& device) {
  if (Input* existing = device.Find<Input>()) return *existing;
  Input& input = device.Emplace<Input>();
  // The input keeps the subscription itself, so the hook that captures it by reference is removed
  // along with it.
  input.stepHook_ = device.AddSystem(SystemPhase::BeforeUpdate, [&input](float) { input.BeginStep(); });
  return input;
}

std::size_t Input::AxisIndex(std::string_view name) {
  const std::size_t index = IndexOf(kAxisNames, name);
  if (index == kAxisNames.size()) {
    throw std::invalid_argument("unknown input axis \"" + std::string(name) + "\"");
  }
  return index;
}

std::size_t Input::ButtonIndex(std::string_view name) {
  const std::size_t index = IndexOf(kButtonNames, name);
  if (index == kButtonNames.size()) {
    throw std::invalid_argument("unknown input button \"" + std::string(name) + "\"");
  }
  return index;
}

const Input::ButtonState& Input::Button(std::string_view name) const { return buttons_[ButtonIndex(name)]; }

float Input::GetAxis(std::string_view name) const {
  // Button names are tried first and read as 1 or 0; only other names reach the axis table, which
  // throws if unknown.
  const std::size_t button = IndexOf(kButtonNames, name);
  if (button != kButtonNames.size()) return buttons_[button].held ? 1.0f : 0.0f;
  return axes_[AxisIndex(name)];
}

void Input::SetAxis(std::string_view name, float value) { axes_[AxisIndex(name)] = value; }

bool Input::GetButton(std::string_view name) const { return Button(name).held; }
bool Input::GetButtonDown(std::string_view name) const { return Button(name).down; }
bool Input::GetButtonUp(std::string_view name) const { return Button(name).up; }

void Input::SetButton(std::string_view name, bool held) {
  ButtonState& button = buttons_[ButtonIndex(name)];
  // Repeating the current state leaves no mark, so holding a button gives a single down.
  if (button.wanted == held) return;
  button.wanted = held;
  if (held) {
    button.pressedSince = true;
  } else {
    button.releasedSince = true;
  }
}

void Input::ResetAll() {
  axes_.fill(0.0f);
  for (ButtonState& button : buttons_) {
    button.wanted = false;
    button.pressedSince = false;
    // A button held by the current step must still report its release.
    button.releasedSince = button.held;
  }
}

void Input::BeginStep() {
  for (ButtonState& button : buttons_) {
    button.down = button.pressedSince;
    // A release only counts when the button was down at some point: held by
    // the previous step, or pressed since (a tap).
    button.up = button.releasedSince && (button.held || button.pressedSince);
    // Set after `up`, which needs the previous step's value. A tap between two steps gives down
    // and up together with held false.
    button.held = button.wanted;
    button.pressedSince = false;
    button.releasedSince = false;
  }
}

}  // namespace tavro::engine
