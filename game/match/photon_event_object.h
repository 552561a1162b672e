#pragma once

#include <map>
#include <string>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/content/scene_events_data.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Animation;
class Collider;
class GameObject;
class Transform;
}  // namespace tavro::engine

namespace tavro::game {

class PhotonEventSystem;
class SceneRenderer;

// One interactive scene object: shot until it breaks, or played, switched
// off or moved by the scene's event list, and returned after returnDelay.
class PhotonEventObject : public engine::Component {
 public:
  using ObjectType = engine::EventObjectType;

  // Where a clip takes actionObject: a world position and rotation.
  struct ClipPose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  };

  engine::Handle<PhotonEventSystem> eventSystem;
  ObjectType objectType = ObjectType::SetActive;
  int eventIndex = -1;
  float objectHeals = 0.0f;
  bool canDamage = true;
  float currentHeals = 0.0f;
  engine::Handle<engine::Animation> animation;
  std::string toPlay;
  std::string resetClip;
  std::string returnClip;
  float returnDelay = 0.0f;
  float animationSpeed = 1.0f;
  bool needToReturn = false;
  engine::Handle<engine::Transform> endPoint;
  float moveSpeed = 1.0f;
  bool isDone = false;
  glm::vec3 startPoint{0.0f};
  bool haveActivator = false;
  engine::Handle<SceneRenderer> activator;
  std::string activeMaterial = "active";
  std::string unactiveNaterial = "unactive";
  engine::Handle<SceneRenderer> activationRenderer;
  engine::Handle<engine::Collider> activationCollider;
  engine::GameObject* activationObject = nullptr;
  engine::GameObject* actionObject = nullptr;
  // The pose each clip of `animation` takes actionObject to.
  std::map<std::string, ClipPose, std::less<>> clipPoses;

  // For the damage types while armed: takes the damage; when the hit points
  // are spent the object is broken and starts its event.
  void ApplyDamage(int damage);
  void PlayObjectAnimation();
  void SetActive();
  void MoveObject();
  void Return();
  void Reset();
  // Broken for the rest of the scene: its event ran, on whichever peer it was started.
  void Break();

  // A return ran since the object last acted.
  [[nodiscard]] bool returned() const { return returned_; }
  [[nodiscard]] bool IsDamageType() const;

 private:
  void Awake() override;
  void LateUpdate() override;

  void Acted();
  void SetActivatorMaterial(const std::string& material);
  void SwitchOn(bool on);
  void MoveTo(const glm::vec3& position);
  void PlayClip(const std::string& clip, float speed);

  bool returned_ = false;
  std::string posedClip_;  // the clip whose pose LateUpdate follows
  ClipPose posedFrom_;
};

}  // namespace tavro::game
