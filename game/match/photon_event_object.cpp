/*
 * Moves one interactive scene object between its rest state and its acted state. Shots drain
 * currentHeals through ApplyDamage, and the hit that spends it breaks the object and starts its
 * event. The event system answers by calling PlayObjectAnimation, SetActive or MoveObject, which
 * all end in Acted, where a delayed Return may be scheduled. Reset brings the object back on
 * demand. Clips only record a start pose in PlayClip; LateUpdate does the actual moving.
 */
#include "game/match/photon_event_object.h"

#include <algorithm>

#include <spdlog/spdlog.h>
#include <glm/gtc/quaternion.hpp>

#include "game/match/photon_event_system.h"
#include "game/match/scene_renderer.h"
#include "platform/engine/animation/animation.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/transform.h"
#include "platform/engine/tween.h"

namespace tavro::game {

bool PhotonEventObject::IsDamageType() const { return engine::IsDamageType(objectType); }

void PhotonEventObject::Awake() {
  currentHeals = objectHeals;
  if (actionObject != nullptr) startPoint = actionObject->transform().position();
}

void PhotonEventObject::ApplyDamage(int damage) {
  if (!IsDamageType() || !canDamage) return;
  // With 30 points left, a hit of 20 leaves 10 and returns; the next hit of 20 leaves -10, breaks
  // the object and starts the event.
  currentHeals -= static_cast<float>(damage);
  if (currentHeals > 0.0f) return;
  // Clears canDamage before the event is sent, so a further hit cannot announce it again.
  Break();
  if (auto* system = PhotonEventSystem::instance()) system->StartEvent(eventIndex);
}

void PhotonEventObject::Break() {
  if (!IsDamageType()) return;
  canDamage = false;
  objectHeals = 0.0f;
  // An object broken by an incoming event may still have points here, which drop to 0; an
  // overshoot such as -10 stays as it is.
  currentHeals = std::min(currentHeals, 0.0f);
}

void PhotonEventObject::PlayObjectAnimation() {
  isDone = true;
  PlayClip(toPlay, animationSpeed);
  if (haveActivator) SetActivatorMaterial(unactiveNaterial);
  Acted();
}

void PhotonEventObject::SetActive() {
  isDone = true;
  SwitchOn(false);
  if (haveActivator) SetActivatorMaterial(unactiveNaterial);
  Acted();
}

void PhotonEventObject::MoveObject() {
  isDone = true;
  if (endPoint) MoveTo(endPoint->position());
  if (haveActivator) SetActivatorMaterial(unactiveNaterial);
  Acted();
}

void PhotonEventObject::Acted() {
  returned_ = false;
  // With a delay of 0 or less no return is scheduled, and the object stays as it acted.
  if (returnDelay <= 0.0f) return;
  needToReturn = true;
  // The callback holds a handle instead of this, because the object may be destroyed before the
  // delay ends.
  engine::Handle<PhotonEventObject> self = this;
  device().Delay(returnDelay, [self] {
    if (auto* object = self.Get()) object->Return();
  });
}

void PhotonEventObject::Return() {
  // Reset clears the flag, so a callback scheduled before it does nothing as long as the object
  // has not acted again.
  if (!needToReturn) return;
  needToReturn = false;
  returned_ = true;
  switch (objectType) {
    case ObjectType::Animate:
    case ObjectType::AnimateTimeout: PlayClip(returnClip, 1.0f); break;
    case ObjectType::SetActive:
    case ObjectType::DamageSetActive: SwitchOn(true); break;
    case ObjectType::Move: MoveTo(startPoint); break;
    // No return motion for this type: it keeps its pose until Reset, although returned() is true
    // from here on.
    case ObjectType::DamageAnimate: break;
  }
}

void PhotonEventObject::Reset() {
  isDone = false;
  needToReturn = false;
  returned_ = false;
  SetActivatorMaterial(activeMaterial);
  switch (objectType) {
    case ObjectType::Move: MoveTo(startPoint); break;
    case ObjectType::SetActive:
    case ObjectType::DamageSetActive: SwitchOn(true); break;
    case ObjectType::Animate:
    case ObjectType::AnimateTimeout:
    // A shot-open door closes on reset as an animated one does.
    case ObjectType::DamageAnimate: PlayClip(resetClip, 1.0f); break;
  }
}

void PhotonEventObject::SetActivatorMaterial(const std::string& material) {
  if (auto* renderer = activator.Get()) renderer->material = material;
}

void PhotonEventObject::SwitchOn(bool on) {
  if (auto* collider = activationCollider.Get()) collider->SetEnabled(on);
  if (auto* renderer = activationRenderer.Get()) renderer->SetEnabled(on);
  if (activationObject != nullptr) activationObject->SetActive(on);
}

void PhotonEventObject::MoveTo(const glm::vec3& position) {
  if (actionObject == nullptr) return;
  // A tween still running would go on overwriting the position, so it is stopped before the direct
  // placement as well as before a new tween.
  device().tweens().Kill(*actionObject);
  if (moveSpeed <= 0.0f) {
    actionObject->transform().SetPosition(position);
    return;
  }
  engine::TweenOptions options;
  options.ease = engine::Ease::Linear;
  device().tweens().Move(*actionObject, position, moveSpeed, options);
}

void PhotonEventObject::PlayClip(const std::string& clip, float speed) {
  engine::Animation* player = animation.Get();
  if (clip.empty() || player == nullptr || !player->HasClip(clip)) return;
  if (actionObject != nullptr) {
    // Taken from where the object stands now, not from its rest pose, so a clip started during
    // another one continues without a jump.
    posedFrom_ = {actionObject->transform().position(), actionObject->transform().rotation()};
  }
  player->Stop();
  player->State(clip).SetSpeed(speed);
  player->Play(clip);
  posedClip_ = clip;
}

// Clips carry no curves of their own: the object follows the playing clip's
// progress from where it stood to the clip's pose.
void PhotonEventObject::LateUpdate() {
  engine::Animation* player = animation.Get();
  if (posedClip_.empty() || player == nullptr || actionObject == nullptr) return;
  const auto pose = clipPoses.find(posedClip_);
  if (pose == clipPoses.end()) return;
  const engine::AnimationState& state = player->State(posedClip_);
  // A clip that stopped at its end has rewound: it stands at its pose.
  const float progress = player->IsPlaying(posedClip_) && state.length() > 0.0f
                             ? std::clamp(state.time() / state.length(), 0.0f, 1.0f)
                             : 1.0f;
  // At 0.5 s of a 2 s clip the progress is 0.25, so the object stands a quarter of the way to the
  // clip's pose.
  actionObject->transform().SetPositionAndRotation(glm::mix(posedFrom_.position, pose->second.position, progress),
                                                   glm::slerp(posedFrom_.rotation, pose->second.rotation, progress));
  // Once the pose is reached, LateUpdate lets go of the transform, and a later MoveTo is not
  // overwritten.
  if (progress >= 1.0f) posedClip_.clear();
}

}  // namespace tavro::game
