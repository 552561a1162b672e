/*
 * Moves the camera holder with a walking bob and a sway that trails the look input. Input calls
 * store walkInput and lookInput, Sway and SwayRotation turn the look into offsets, and BobStep
 * adds the bob and eases the holder toward the sum. BobStep does not refresh the sway, so the last
 * sway values stay in force until those two methods run again. Both UpdateMovementInput and
 * FixedUpdate take a step, so the bob phase moves on with each.
 */
#include "game/match/camera_reactions.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "game/match/game_controller.h"
#include "game/match/player_network_controller.h"
#include "platform/engine/device.h"
#include "platform/engine/input/input.h"
#include "platform/engine/math.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/movement/my_character.h"

namespace tavro::game {
namespace {

// Kept on the device, so each device finds its own instance; the handle reads as null once the
// component is gone.
struct CameraReactionsSlot {
  engine::Handle<CameraReactions> instance;
};

constexpr float kWalkInputMinLength = 0.00001f;
// The square of kWalkInputMinLength, so it can be compared with a dot product without a square
// root.
constexpr float kWalkIdleSquared = 1e-10f;

float ClampSym(float value, float limit) { return std::clamp(value, -limit, limit); }

}  // namespace

CameraReactions* CameraReactions::Instance() {
  auto* slot = engine::Device::Current().Find<CameraReactionsSlot>();
  return slot != nullptr ? slot->instance.Get() : nullptr;
}

// The latest instance to wake replaces any earlier one.
void CameraReactions::Awake() { device().FindOrEmplace<CameraReactionsSlot>().instance = this; }

void CameraReactions::OnDestroy() {
  auto* slot = device().Find<CameraReactionsSlot>();
  // Clears the slot only if it still names this instance, so a late destruction cannot unregister
  // a successor.
  if (slot != nullptr && slot->instance.Get() == this) slot->instance.Reset();
}

void CameraReactions::UpdateMovementInput(glm::vec2 /*move*/) {
  const engine::Input& input = engine::Input::Of(device());
  const glm::vec2 axes{input.GetAxis(engine::Input::kHorizontal), input.GetAxis(engine::Input::kVertical)};
  const float length = glm::length(axes);
  // Only the direction is kept: a half-tilted (0.5, 0) becomes (1, 0), and (1, 1) becomes about
  // (0.71, 0.71). Tiny or non-finite input counts as standing still, which also avoids dividing by
  // zero.
  walkInput = std::isfinite(length) && length >= kWalkInputMinLength ? axes / length : glm::vec2(0.0f);
  StepIfControlled(device().clock().deltaTime());
}

void CameraReactions::UpdateLookInput(glm::vec2 look) {
  // NaN would pass through the clamps of the sway and end up in the holder's pose.
  lookInput = std::isfinite(look.x) && std::isfinite(look.y) ? look : glm::vec2(0.0f);
}

void CameraReactions::Sway() {
  // The minus signs make the holder trail the look. With step 0.01, a look of 10 asks for -0.1 and
  // is held at -0.06.
  swayPos = {ClampSym(-lookInput.x * step, maxStepDistance), ClampSym(-lookInput.y * step, maxStepDistance), 0.0f};
}

void CameraReactions::SwayRotation() {
  // The sideways look drives both yaw and roll. With rotationStep 4, a look of 1 gives -4 degrees,
  // while 2 would give -8 and is held at -5.
  const float yaw = ClampSym(-lookInput.x * rotationStep, maxRotationStep);
  swayEulerRot = {ClampSym(-lookInput.y * rotationStep, maxRotationStep), yaw, yaw};
}

void CameraReactions::FixedUpdate() { StepIfControlled(device().clock().deltaTime()); }

void CameraReactions::StepIfControlled(float dt) {
  const GameController* controller = GameController::Instance();
  const PlayerNetworkController* local = controller != nullptr ? controller->Player() : nullptr;
  if (local == nullptr || !local->CanControl()) return;
  const movement::MyCharacter* character = local->Movement();
  // A character without a movement component is treated as airborne.
  BobStep(dt, character != nullptr && character->isGrounded());
}

// The phase gains 0.01 radians per step even without input, so a standing view still moves a
// little. In the air it also gains dt: a 0.02 s step adds 0.03.
void CameraReactions::BobStep(float dt, bool grounded) {
  // 1. Bob offset.
  speedCurve += dt * (grounded ? (walkInput.x + walkInput.y) * bobExaggeration : 1.0f) + 0.01f;
  // In the air the sideways swing drops out, while the vertical one and the shift against the walk
  // direction remain.
  bobPosition = {std::cos(speedCurve) * bobLimit.x * (grounded ? 1.0f : 0.0f) - walkInput.x * travelLimit.x,
                 std::sin(speedCurve) * bobLimit.y - walkInput.y * travelLimit.y, -walkInput.y * travelLimit.z};
  // 2. Bob rotation.
  const bool walking = glm::dot(walkInput, walkInput) >= kWalkIdleSquared;
  // Twice the phase gives two nods per sideways cycle. Standing still divides the nod by
  // bobIdleAmount, so the default 2 halves it.
  bobEulerRotation.x = multiplier.x * std::sin(2.0f * speedCurve) / (walking ? 1.0f : bobIdleAmount);
  bobEulerRotation.y = walking ? multiplier.y * std::cos(speedCurve) : 0.0f;
  bobEulerRotation.z = walking ? multiplier.z * std::cos(speedCurve) * walkInput.x : 0.0f;
  // 3. Ease the holder toward sway plus bob.
  engine::Transform* holder = cameraHolder.Get();
  // The bob values above are still updated when there is no holder to move.
  if (holder == nullptr) return;
  // Easing uses the fixed step and not dt, so each call closes the same share of the gap whoever
  // made it: 0.02 s at smoothPosition 10 gives 0.2.
  const float physicsStep = device().clock().fixedDeltaTime();
  holder->SetLocalPosition(engine::Lerp(holder->localPosition(), swayPos + bobPosition,
                                        std::clamp(physicsStep * smoothPosition, 0.0f, 1.0f)));
  // The order of the product matters: the bob turn is applied inside the sway turn, and swapping
  // them gives a different tilt.
  holder->SetLocalRotation(engine::Slerp(holder->localRotation(),
                                         engine::Euler(swayEulerRot) * engine::Euler(bobEulerRotation),
                                         physicsStep * smoothRotation));
}

}  // namespace tavro::game
