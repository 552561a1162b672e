#pragma once

#include <glm/vec3.hpp>

#include "platform/engine/component.h"

namespace tavro::game {

// The older view bob: it only eases its object back to the local position it
// had when created, at clamp(frame time x `smooth`, 0, 1) a frame.
class CameraBob : public engine::Component {
 public:
  float walkBobSpeed = 0.21f;
  float runBobSpeed = 0.35f;
  float idleBobSpeed = 0.1f;
  float bobAmount = 0.1f;
  float smooth = 1.0f;

  [[nodiscard]] glm::vec3 RestPosition() const { return restPosition_; }

 private:
  void Awake() override;
  void Update() override;

  glm::vec3 restPosition_{0.0f};
};

}  // namespace tavro::game
