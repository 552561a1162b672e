#pragma once

#include "platform/engine/component.h"

namespace tavro::engine {

// Base of the widgets a player operates (buttons, toggles, sliders,
// drop-downs, input fields).
class Selectable : public Component {
 public:
  [[nodiscard]] bool interactable() const { return interactable_; }
  void SetInteractable(bool interactable) { interactable_ = interactable; }

  // Its own flag and every canvas group above allow interaction.
  [[nodiscard]] bool IsInteractable() const;
  // A tap would reach it: enabled, active in the hierarchy, interactable, and
  // no group above lets taps pass through.
  [[nodiscard]] bool CanBeOperated() const;

 private:
  bool interactable_ = true;
};

}  // namespace tavro::engine
