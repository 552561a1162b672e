#pragma once

#include <cstdint>

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Camera;
class Transform;
}  // namespace tavro::engine

namespace tavro::game {

// The match scene's camera rig: a main camera and, under it, the weapon
// camera that draws the first-person weapon. The rig either rides on a
// target as its child or follows a target smoothly every physics step.
class CameraController : public engine::Component {
 public:
  enum class TargetType : std::uint8_t { Parent = 0, Follow = 1 };

  engine::Handle<engine::Camera> mainCamera;
  engine::Handle<engine::Camera> weaponCamera;
  float smoothPosition = 26.0f;
  float smoothRotation = 26.0f;
  float shakeDuration = 1.0f;     // seconds
  glm::vec3 shakeStrength{0.0f};  // degrees per axis
  engine::Handle<engine::Transform> target;
  engine::Handle<engine::Transform> weaponHolder;
  TargetType targetType = TargetType::Follow;

  // Seconds the main camera takes to turn back after a shake.
  static constexpr float kShakeReturnSeconds = 0.1f;
  static constexpr int kShakeVibrato = 10;
  static constexpr float kShakeRandomness = 90.0f;

  // A rig on a new scene object: a camera holder (which the view bob moves),
  // the main camera on it, the weapon camera under that and, under the
  // weapon camera, nothing until a weapon holder is adopted.
  static CameraController& Create(engine::Device& device);

  [[nodiscard]] engine::Camera* MainCamera() const { return mainCamera.Get(); }
  [[nodiscard]] engine::Camera* WeaponCamera() const { return weaponCamera.Get(); }
  [[nodiscard]] engine::Transform* WeaponHolder() const { return weaponHolder.Get(); }
  [[nodiscard]] glm::vec3 Forward() const;
  // A follow target is set.
  [[nodiscard]] bool CanMove() const { return static_cast<bool>(target); }

  // Follow: jump to the new target and follow it; Parent: ride on it as a
  // child with no offset. Nothing when `t` is already the followed target.
  void SetTarget(engine::Transform* t, TargetType type);
  void DisableMove() { SetTarget(nullptr, TargetType::Follow); }
  // Mounts the first-person weapon holder under the weapon camera and shows it.
  void SetWeaponHolder(engine::Transform& holder);
  void SetActiveWeaponCamera(bool active);
  // A shot's kick: shakes the main camera, then turns it back to rest.
  void Shake();

 private:
  void FixedUpdate() override;
};

}  // namespace tavro::game
