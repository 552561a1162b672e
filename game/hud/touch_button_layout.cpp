/*
 * Fills a layout with its size and transparency steps and the default place of each touch button.
 */
#include "game/hud/touch_button_layout.h"

#include "game/hud/ui_controller.h"

namespace tavro::game {

void ApplyTouchButtonLayout(UIController& layout) {
  layout.scaleGradation = {90, 110, 130, 150, 170};
  layout.transparentGradation = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
  // Positions are relative to the lower right corner of a 1920 x 1080 canvas.
  const auto entry = [](const char* name, float x, float y) {
    UIControllerObject button;
    button.name = name;
    button.resetPose = {x, y, 0.0f};
    // An index into scaleGradation, so the default size is 130.
    button.resetScale = 2;
    return button;
  };
  // The order must match TouchButton, because UIController uses a button's id as its index here.
  layout.buttons = {
      entry("Fire", -220.0f, 380.0f),   entry("Run", -520.0f, 160.0f),    entry("Jump", -200.0f, 160.0f),
      entry("Crouch", -360.0f, 120.0f), entry("Reload", -420.0f, 420.0f), entry("PickUp", -640.0f, 340.0f),
  };
}

}  // namespace tavro::game
