/*
 * Keeps a table of poses and tweens the camera object between them. Create fills the table and
 * places the object at the leaving pose; Move looks a pose up by index and records it in
 * currentPoint.
 */
#include "game/economy/menu_camera.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"

namespace tavro::game {

MenuCamera& MenuCamera::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& object = device.CreateObject("MenuCamera", parent);
  auto& camera = object.AddComponent<MenuCamera>();
  // Close-ups of the hat, the face, the body, the legs, the feet and the whole
  // figure for a dance; 6 is unused; 7 looks at the launcher's menu.
  const glm::vec3 positions[kPoseCount] = {{0.0f, 1.75f, 1.1f}, {0.0f, 1.6f, 1.0f}, {0.0f, 1.25f, 1.6f},
                                           {0.0f, 0.7f, 1.6f},  {0.0f, 0.2f, 1.2f}, {0.0f, 1.0f, 3.2f},
                                           {0.0f, 1.0f, 3.2f},  {1.5f, 1.2f, 4.0f}};
  for (const glm::vec3& position : positions) camera.poses.push_back(Pose{position, glm::quat(1.0f, 0.0f, 0.0f, 0.0f)});
  object.transform().SetPositionAndRotation(camera.poses[kLeavePose].position, camera.poses[kLeavePose].rotation);
  return camera;
}

MenuCamera* MenuCamera::Instance(engine::Device& device) { return device.world().FindObjectOfType<MenuCamera>(true); }

void MenuCamera::Move(int point) {
  // Checked before currentPoint changes: with eight poses 0 to 7 pass, while -1 and 8 leave both
  // the camera and currentPoint alone.
  if (point < 0 || static_cast<std::size_t>(point) >= poses.size()) return;
  currentPoint = point;
  engine::Tweens& tweens = device().tweens();
  // Ends the tweens of an earlier Move, so a pose picked within its 0.8 seconds does not compete
  // with the old target.
  tweens.Kill(gameObject());
  tweens.Move(gameObject(), poses[point].position, kMoveSeconds);
  tweens.Rotate(gameObject(), poses[point].rotation, kMoveSeconds);
}

}  // namespace tavro::game
