#pragma once

#include "platform/engine/component.h"

namespace tavro::engine {

// A view into the scene: what a windowed client draws from. The headless
// engine keeps only its settings; whether it draws is the component's
// enabled state together with its object's active state.
class Camera : public Component {
 public:
  static constexpr float kDefaultFieldOfView = 60.0f;

  // Vertical field of view in degrees.
  float fieldOfView = kDefaultFieldOfView;

  // Enabled and its object active in the hierarchy.
  [[nodiscard]] bool Draws() const { return isActiveAndEnabled(); }
};

}  // namespace tavro::engine
