#pragma once

#include <optional>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/physics/physics_world.h"
#include "platform/movement/movement_settings.h"

namespace tavro::engine {
class CapsuleCollider;
class Rigidbody;
class Transform;
}  // namespace tavro::engine

namespace tavro::movement {

enum class MovementMode { None, Walking };

enum class ClimbingState { None, Grabbing, Grabbed, Releasing };

// What the player asks for this frame; held until changed.
struct MovementInput {
  glm::vec2 move{0.0f};  // x right, y forward; longer than 1 is cut to 1
  bool run = false;
  bool jump = false;  // jumps when pressed, not while held
  bool crouch = false;
};

// A first-person character: a kinematic capsule (its object's CapsuleCollider
// on a kinematic Rigidbody, added when missing) moved by convex sweeps in
// Update. The object's position is the bottom of the capsule. It walks, runs,
// crouches (standing up waits for headroom), jumps, steps up ledges up to
// `stepOffset`, walks slopes up to `slopeLimit`, and climbs ladders: inside a
// ladder trigger, forward or back input moves it up or down.
class MyCharacter : public engine::Component {
 public:
  explicit MyCharacter(MovementSettings settings = {});

  [[nodiscard]] const MovementSettings& settings() const { return settings_; }

  // The allow-control flag is set and the controller is enabled.
  [[nodiscard]] bool CanControl() const;
  // Allowing sets the movement mode to walking; disallowing stops crouching,
  // climbing, sprinting and jumping. Without control the character ignores
  // input but still falls.
  void AllowControlPlayer(bool allow);
  [[nodiscard]] MovementMode movementMode() const { return mode_; }
  // In mode None the character does not move at all, not even by gravity.
  void SetMovementMode(MovementMode mode);

  // Teleports to the transform's position and rotation and levels the view.
  void SetPosition(const engine::Transform& target);
  void SetPosition(const glm::vec3& position, const glm::quat& rotation);

  void SetInput(const MovementInput& input) { input_ = input; }
  [[nodiscard]] const MovementInput& input() const { return input_; }
  void SetMoveInput(const glm::vec2& move) { input_.move = move; }
  void SetRunInput(bool run) { input_.run = run; }
  void SetJumpInput(bool jump) { input_.jump = jump; }
  void SetCrouchInput(bool crouch) { input_.crouch = crouch; }
  void StopSprint() { input_.run = false; }
  // Turns the body by yaw and the view pivot by pitch (degrees, positive
  // looks down, clamped to maxPitch), while control is allowed.
  void Look(float yawDelta, float pitchDelta);
  void SetLookAngles(float yaw, float pitch);
  [[nodiscard]] float yaw() const { return yaw_; }
  [[nodiscard]] float pitch() const { return pitch_; }
  // The child that carries the camera: pitched by Look, lowered when crouching.
  void SetViewPivot(engine::Transform* pivot);

  // Scales the walking, running and crouching speeds (a heavy weapon slows).
  void SetSpeedFactor(float factor);
  [[nodiscard]] float speedFactor() const { return speedFactor_; }

  // What the last Update did.
  [[nodiscard]] glm::vec3 velocity() const { return velocity_; }
  [[nodiscard]] float speed() const;  // horizontal
  [[nodiscard]] bool isGrounded() const { return grounded_; }
  [[nodiscard]] bool isCrouching() const { return crouching_; }
  [[nodiscard]] bool isSprinting() const { return sprinting_; }
  [[nodiscard]] bool isClimbing() const;
  [[nodiscard]] ClimbingState climbingState() const { return climbing_; }
  [[nodiscard]] float currentHeight() const { return height_; }

 private:
  void Awake() override;
  void Update() override;

  [[nodiscard]] engine::QueryOptions SweepOptions() const;
  [[nodiscard]] engine::CapsuleShape Capsule(float height, float radius) const;
  std::optional<engine::PhysicsHit> Sweep(const glm::vec3& feet, const glm::vec3& direction, float distance) const;
  void Depenetrate(glm::vec3& feet) const;
  // Moves along `motion`, sliding along what it hits; returns the first normal hit.
  std::optional<glm::vec3> SlideMove(glm::vec3& feet, glm::vec3 motion, bool stayLevel) const;
  [[nodiscard]] bool Walkable(const glm::vec3& normal) const;
  [[nodiscard]] bool HasHeadroom(const glm::vec3& feet) const;
  [[nodiscard]] bool TouchesLadder(const glm::vec3& feet) const;
  void SetHeight(float height);
  void UpdateCrouch(const glm::vec3& feet, bool wantsCrouch);
  void UpdateClimbing(glm::vec3& feet, const MovementInput& input, bool jumpPressed, float dt);
  void MoveWalking(glm::vec3& feet, const MovementInput& input, bool jumpPressed, float dt);
  void ApplyLook();

  MovementSettings settings_;
  MovementMode mode_ = MovementMode::Walking;
  ClimbingState climbing_ = ClimbingState::None;
  MovementInput input_;
  bool allowControl_ = true;
  bool jumpWasHeld_ = false;
  bool grounded_ = false;
  bool crouching_ = false;
  bool sprinting_ = false;
  float height_ = 0.0f;
  float grabTimer_ = 0.0f;
  float yaw_ = 0.0f;
  float pitch_ = 0.0f;
  float speedFactor_ = 1.0f;
  glm::vec3 motion_{0.0f};    // the velocity it means to move at
  glm::vec3 velocity_{0.0f};  // the velocity it did move at
  engine::Handle<engine::CapsuleCollider> capsule_;
  engine::Handle<engine::Rigidbody> body_;
  engine::Handle<engine::Transform> viewPivot_;
  float viewPivotStandingY_ = 0.0f;
};

}  // namespace tavro::movement
