#pragma once

#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/animation/animation_curve.h"

namespace tavro::engine {
class ContentObject;
}

namespace tavro::game {

// The authored feel of the match cameras: how hard shots shake the view, how
// much walking bobs it, and how the first-person weapon lags the look.
struct CameraSettingsData {
  glm::vec3 shakeStrength{0.0f};            // degrees per axis of a shot's shake
  float bobExaggeration = 0.0f;             // bob phase speed per unit of walk input
  glm::vec3 multiplier{0.0f};               // degrees of bob rotation per axis
  std::vector<engine::CurveKey> swayCurve;  // the weapon sway's response
};

// Reads the "cameras" object; throws engine::ContentError naming the member
// at fault (negative strengths, keys out of order, a curve without keys).
CameraSettingsData ReadCameraSettings(const engine::ContentObject& object);

}  // namespace tavro::game
