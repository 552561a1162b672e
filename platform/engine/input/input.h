#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/engine/event.h"

namespace tavro::engine {

class Device;

// The on-screen touch controls of one device: named axes and named buttons,
// set by the windowed client, by bots and by tests, and read by the game.
//
// A button change made between two steps becomes visible at the next step:
// `GetButtonDown` / `GetButtonUp` then report it for exactly that step. A tap
// (pressed and released before the next step) is never lost: that step sees
// the press and the release, and the button is not held afterwards.
//
// Unknown axis or button names are refused with std::invalid_argument, so a
// misspelt control fails loudly instead of reading as "never pressed".
class Input {
 public:
  static constexpr std::string_view kHorizontal = "Horizontal";
  static constexpr std::string_view kVertical = "Vertical";
  static constexpr std::string_view kMouseX = "Mouse X";
  static constexpr std::string_view kMouseY = "Mouse Y";

  static constexpr std::string_view kFire = "Fire";
  static constexpr std::string_view kRun = "Run";
  static constexpr std::string_view kJump = "Jump";
  static constexpr std::string_view kCrouch = "Crouch";

  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The device's input, installed on first use: it then advances at the start
  // of every step of that device.
  static Input& Of(Device& device);

  // An axis value as last set (0 until set). A button name reads as an axis
  // too: 1 while held, 0 otherwise.
  [[nodiscard]] float GetAxis(std::string_view name) const;
  void SetAxis(std::string_view name, float value);

  // Held during the current step.
  [[nodiscard]] bool GetButton(std::string_view name) const;
  // Went down (or up) since the step before the current one.
  [[nodiscard]] bool GetButtonDown(std::string_view name) const;
  [[nodiscard]] bool GetButtonUp(std::string_view name) const;
  // Press (true) or release (false); takes effect at the next step.
  void SetButton(std::string_view name, bool held);

  // The reload control: raises `reload` at once.
  void PressReload() { reload.Raise(); }
  Event<> reload;

  // The shared sprint permission that modes with a stamina bar switch off.
  bool canRun = true;

  // Returns every control to rest: axes 0, buttons up (a held button reports
  // its release at the next step), pending presses dropped.
  void ResetAll();

  // Makes the current step see the changes made since the previous one. The
  // device runs it at the start of each step, before any update.
  void BeginStep();

 private:
  static constexpr std::array<std::string_view, 4> kAxisNames{kHorizontal, kVertical, kMouseX, kMouseY};
  static constexpr std::array<std::string_view, 4> kButtonNames{kFire, kRun, kJump, kCrouch};

  struct ButtonState {
    bool held = false;           // as seen by the current step
    bool down = false;           // pressed this step
    bool up = false;             // released this step
    bool wanted = false;         // latest state set by a caller
    bool pressedSince = false;   // went down since the last step began
    bool releasedSince = false;  // went up since the last step began
  };

  [[nodiscard]] static std::size_t AxisIndex(std::string_view name);
  [[nodiscard]] static std::size_t ButtonIndex(std::string_view name);
  [[nodiscard]] const ButtonState& Button(std::string_view name) const;

  std::array<float, kAxisNames.size()> axes_{};
  std::array<ButtonState, kButtonNames.size()> buttons_{};
  Subscription stepHook_;
};

}  // namespace tavro::engine
