#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/animation/animation_curve.h"
#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Transform;
}

namespace tavro::game {

// The first-person weapon lagging behind the look input, one per match
// scene: the look pushes `sway` (never longer than `maxSwayAmount`), which
// decays back to the rest pose every frame.
class WeaponSway : public engine::Component {
 public:
  static WeaponSway* Instance();
  // A curve from (0, 0) leaving with slope 2 to (1, 1).
  static engine::AnimationCurve DefaultCurve();

  engine::Handle<engine::Transform> weaponTransform;  // its own transform unless set
  float swayAmount = 0.01f;
  float maxSwayAmount = 0.1f;
  float swaySmooth = 9.0f;
  engine::AnimationCurve swayCurve = DefaultCurve();
  float swaySmoothCounteraction = 1.0f;
  float rotationSwayMultiplier = 1.0f;
  float positionSwayMultiplier = -1.0f;

  glm::vec2 input{0.0f};
  glm::vec3 initialPosition{0.0f};
  glm::quat initialRotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec2 sway{0.0f};

  // Stores the look input (a non-finite one reads as none) and steps.
  void UpdateLookInput(glm::vec2 look);

 private:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void SwayStep();
};

}  // namespace tavro::game
