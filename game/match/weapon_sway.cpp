/*
 * Moves and turns the weapon a little with the look input and eases it back. Start records the
 * rest pose, and SwayStep, run from Update and from UpdateLookInput, updates `sway` and eases the
 * transform towards the rest pose plus that offset.
 */
#include "game/match/weapon_sway.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "platform/engine/device.h"
#include "platform/engine/math.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

namespace tavro::game {
namespace {

struct WeaponSwaySlot {
  engine::Handle<WeaponSway> instance;
};

constexpr float kSwayRadiansToDegrees = 57.29578f;

// Shortens the vector by `maxDelta` without changing its direction: (3, 4) with 1 becomes (2.4,
// 3.2). The zero test avoids a division by zero.
glm::vec2 SwayMoveTowardsZero(glm::vec2 value, float maxDelta) {
  const float length = glm::length(value);
  if (length <= maxDelta || length == 0.0f) return glm::vec2(0.0f);
  return value - value / length * maxDelta;
}

glm::vec2 SwayClampLength(glm::vec2 value, float maxLength) {
  const float length = glm::length(value);
  return length > maxLength ? value / length * maxLength : value;
}

}  // namespace

WeaponSway* WeaponSway::Instance() {
  auto* slot = engine::Device::Current().Find<WeaponSwaySlot>();
  return slot != nullptr ? slot->instance.Get() : nullptr;
}

engine::AnimationCurve WeaponSway::DefaultCurve() {
  return engine::AnimationCurve({{0.0f, 0.0f, 0.0f, 2.0f}, {1.0f, 1.0f, 0.0f, 0.0f}});
}

void WeaponSway::Awake() {
  device().FindOrEmplace<WeaponSwaySlot>().instance = this;
  if (!weaponTransform) weaponTransform = &transform();
}

void WeaponSway::OnDestroy() {
  // The slot is cleared just if it still points here, so a newer instance that took it over in
  // Awake stays registered.
  auto* slot = device().Find<WeaponSwaySlot>();
  if (slot != nullptr && slot->instance.Get() == this) slot->instance.Reset();
}

void WeaponSway::Start() {
  if (const engine::Transform* weapon = weaponTransform.Get()) {
    initialPosition = weapon->localPosition();
    initialRotation = weapon->localRotation();
  }
}

void WeaponSway::UpdateLookInput(glm::vec2 look) {
  // A NaN let through would stay in `sway`, because each step builds on the last.
  input = std::isfinite(look.x) && std::isfinite(look.y) ? look : glm::vec2(0.0f);
  SwayStep();
}

void WeaponSway::Update() { SwayStep(); }

void WeaponSway::SwayStep() {
  const float dt = device().clock().deltaTime();
  // Decay comes before the new push and the clamp, so `sway` ends the step within its limit. From
  // rest, a look of (30, 0) gives 0.3 at 0.01 per unit and is cut to 0.1.
  sway = SwayMoveTowardsZero(sway, swayCurve.Evaluate(dt * swaySmoothCounteraction * glm::length(sway) * swaySmooth));
  sway = SwayClampLength(input * swayAmount + sway, maxSwayAmount);
  engine::Transform* weapon = weaponTransform.Get();
  if (weapon == nullptr) return;
  // With a frame of 0.02 s the curve is read at 0.02 x 9 = 0.18.
  const float ease = swayCurve.Evaluate(dt * swaySmooth);
  const glm::vec3 offset = glm::vec3(sway.x, sway.y, 0.0f) * positionSwayMultiplier;
  weapon->SetLocalPosition(
      engine::Lerp(weapon->localPosition(), initialPosition + offset, std::clamp(ease, 0.0f, 1.0f)));
  const float k = rotationSwayMultiplier * kSwayRadiansToDegrees;
  // Vertical sway pitches and horizontal sway yaws the weapon: a sway of 0.1 turns it about 5.7
  // degrees.
  const glm::quat wanted = initialRotation * engine::Euler(-sway.y * k, sway.x * k, 0.0f);
  weapon->SetLocalRotation(engine::Slerp(weapon->localRotation(), wanted, ease));
}

}  // namespace tavro::game
