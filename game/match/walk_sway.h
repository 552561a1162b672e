#pragma once

#include <glm/vec3.hpp>

#include "platform/engine/component.h"

namespace tavro::game {

// The older walk sway: it only eases its object back to the local position
// it had when created, raised or lowered to height `midpointY`, at
// clamp(frame time x `smooth`, 0, 1) a frame.
class WalkSway : public engine::Component {
 public:
  float walkBobSpeed = 0.21f;
  float runBobSpeed = 0.35f;
  float idleBobSpeed = 0.1f;
  float midpointY = 0.6f;
  float smooth = 1.0f;

  [[nodiscard]] glm::vec3 RestPosition() const { return {restPosition_.x, midpointY, restPosition_.z}; }

 private:
  void Awake() override;
  void Update() override;

  glm::vec3 restPosition_{0.0f};
};

}  // namespace tavro::game
