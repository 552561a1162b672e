/*
 * Builds the match camera rig and moves it in one of two ways: mounted under a transform as its
 * child, or easing toward a followed one in FixedUpdate. The target handle decides which, since
 * FixedUpdate does nothing while it is empty. Shakes turn only the main camera's local rotation,
 * so they add to the rig's movement without disturbing it.
 */
#include "game/match/camera_controller.h"

#include <algorithm>

#include "platform/engine/camera.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/engine/tween.h"

namespace tavro::game {
namespace {

// The glm constructor takes w first, so this is no rotation.
constexpr glm::quat kCameraRigIdentity{1.0f, 0.0f, 0.0f, 0.0f};

// Reparents without keeping the world pose, then clears the local offset and turn so the child
// sits exactly on its parent.
void MountAtZero(engine::Transform& child, engine::Transform& parent) {
  child.gameObject().SetParent(&parent.gameObject(), false);
  child.SetLocalPosition(glm::vec3(0.0f));
  child.SetLocalRotation(kCameraRigIdentity);
}

}  // namespace

CameraController& CameraController::Create(engine::Device& device) {
  engine::GameObject& root = device.CreateObject("CameraController");
  auto& rig = root.AddComponent<CameraController>();
  engine::GameObject& holder = device.CreateObject("CameraHolder", &root);
  engine::GameObject& main = device.CreateObject("Main Camera", &holder);
  rig.mainCamera = &main.AddComponent<engine::Camera>();
  engine::GameObject& weapon = device.CreateObject("Weapon Camera", &main);
  rig.weaponCamera = &weapon.AddComponent<engine::Camera>();
  return rig;
}

glm::vec3 CameraController::Forward() const { return transform().forward(); }

void CameraController::SetTarget(engine::Transform* t, TargetType type) {
  // Parent mode leaves target empty, so this matches only a transform that is being followed, or
  // null when none is.
  if (t == target.Get()) return;
  targetType = type;
  if (type == TargetType::Follow) {
    target = t;
    // The jump puts the rig on its new target at once; otherwise the smoothing would sweep the
    // view across the map from the old place.
    if (t != nullptr) transform().SetPositionAndRotation(t->position(), t->rotation());
    return;
  }
  // Emptying the handle stops FixedUpdate from easing the rig, which would fight the movement it
  // now inherits from its parent.
  target.Reset();
  if (t != nullptr) MountAtZero(transform(), *t);
}

void CameraController::SetWeaponHolder(engine::Transform& holder) {
  weaponHolder = &holder;
  // Without a weapon camera the holder stays where it is but is still shown.
  if (auto* camera = weaponCamera.Get()) MountAtZero(holder, camera->transform());
  holder.gameObject().SetActive(true);
}

void CameraController::SetActiveWeaponCamera(bool active) {
  engine::Camera* camera = weaponCamera.Get();
  if (camera == nullptr) return;
  // The camera component is off while its object is switched, so it is enabled only once the
  // object is already active.
  camera->SetEnabled(false);
  camera->gameObject().SetActive(active);
  camera->SetEnabled(active);
}

void CameraController::Shake() {
  engine::Camera* camera = mainCamera.Get();
  if (camera == nullptr) return;
  engine::GameObject& object = camera->gameObject();
  engine::Tweens& tweens = device().tweens();
  // A new shot restarts the kick from rest instead of stacking on the last one.
  tweens.Kill(object);
  camera->transform().SetLocalRotation(kCameraRigIdentity);
  engine::TweenOptions options;
  // The shake may outlive the camera object, so the callback holds a handle and skips the return
  // turn if the object is gone.
  options.onComplete = [&tweens, handle = engine::Handle<engine::GameObject>(&object)] {
    if (engine::GameObject* shaken = handle.Get()) {
      tweens.Rotate(*shaken, kCameraRigIdentity, kShakeReturnSeconds, {}, true);
    }
  };
  tweens.ShakeRotation(object, shakeDuration, shakeStrength, kShakeVibrato, kShakeRandomness, std::move(options));
}

void CameraController::FixedUpdate() {
  const engine::Transform* followed = target.Get();
  if (followed == nullptr) return;
  const float dt = device().clock().deltaTime();
  engine::Transform& rig = transform();
  // At smoothPosition 26 and a 0.02 s step, the rig closes 0.52 of the gap; from about 0.038 s on,
  // the clamp lands it exactly on the target.
  const glm::vec3 position =
      engine::Lerp(rig.position(), followed->position(), std::clamp(smoothPosition * dt, 0.0f, 1.0f));
  const glm::quat rotation = engine::Slerp(rig.rotation(), followed->rotation(), smoothRotation * dt);
  rig.SetPositionAndRotation(position, rotation);
}

}  // namespace tavro::game
