#pragma once

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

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

// Sets whether the widget a handle names can be operated; nothing once it is gone.
inline void SetInteractable(const Handle<Selectable>& widget, bool interactable) {
  if (widget) widget->SetInteractable(interactable);
}

}  // namespace tavro::engine
