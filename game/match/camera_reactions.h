#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Transform;
}

namespace tavro::game {

// Head bob and look sway of the camera holder, one per match scene. The
// local character's movement feeds its inputs; it moves the holder only
// while a local character exists and may be controlled.
class CameraReactions : public engine::Component {
 public:
  // The scene's instance on the current device, or null.
  static CameraReactions* Instance();

  engine::Handle<engine::Transform> cameraHolder;
  engine::Handle<engine::Transform> weaponHolder;
  float step = 0.01f;
  float maxStepDistance = 0.06f;
  float rotationStep = 4.0f;
  float maxRotationStep = 5.0f;
  float smoothRotation = 12.0f;
  float smoothPosition = 10.0f;
  float speedCurve = 0.0f;  // bob phase, radians
  glm::vec3 travelLimit{0.025f, 0.025f, 0.025f};
  glm::vec3 bobLimit{0.01f, 0.01f, 0.01f};
  float bobExaggeration = 0.0f;
  float bobIdleAmount = 2.0f;
  glm::vec3 multiplier{0.0f};

  glm::vec3 swayEulerRot{0.0f};
  glm::vec3 swayPos{0.0f};
  glm::vec3 bobEulerRotation{0.0f};
  glm::vec3 bobPosition{0.0f};
  glm::vec2 walkInput{0.0f};
  glm::vec2 lookInput{0.0f};

  // Takes the walk input from the device's move axes (normalised) and steps at once.
  void UpdateMovementInput(glm::vec2 move);
  void UpdateLookInput(glm::vec2 look);
  // The look sway values (position offset, rotation in degrees).
  void Sway();
  void SwayRotation();

  // One bob step over `dt` seconds of phase, with the holder eased over a
  // physics step; `grounded` as the character stands.
  void BobStep(float dt, bool grounded);

 private:
  void Awake() override;
  void OnDestroy() override;
  void FixedUpdate() override;
  // Steps when the local character may be controlled.
  void StepIfControlled(float dt);
};

}  // namespace tavro::game
