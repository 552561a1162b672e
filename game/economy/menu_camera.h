#pragma once

#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/component.h"

namespace tavro::engine {
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

// The launcher camera, moved between authored poses: one per clothes type
// while customizing (0 to 5), 7 when the customization screen is left.
class MenuCamera : public engine::Component {
 public:
  struct Pose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  };
  static constexpr float kMoveSeconds = 0.8f;
  static constexpr int kPoseCount = 8;
  static constexpr int kLeavePose = 7;

  std::vector<Pose> poses;
  int currentPoint = kLeavePose;

  // Builds the camera at the leaving pose, with the launcher's poses.
  static MenuCamera& Create(engine::Device& device, engine::GameObject* parent);
  // The device's menu camera; none outside the launcher.
  static MenuCamera* Instance(engine::Device& device);

  // Tweens the camera to pose `point`; an unknown pose leaves it where it is.
  void Move(int point);
};

}  // namespace tavro::game
