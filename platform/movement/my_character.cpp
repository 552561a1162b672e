/*
 * Moves an upright capsule by shape casts instead of simulated forces, for walking, jumping,
 * crouching and ladder climbing. The transform's position is the feet, and shapes are centred half
 * a height above it. Each Update pushes the capsule out of overlaps, settles the crouch height,
 * runs the climbing states and, unless climbing, walks or falls; only then is the position written
 * back. motion_ is the intended velocity carried between frames, while velocity_ is measured from
 * the distance really covered. Awake must have set up the collider and body, so that casts can
 * ignore the character itself.
 */
#include "platform/movement/my_character.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/physics/device_physics.h"
#include "platform/engine/physics/rigidbody.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

namespace tavro::movement {
namespace {

constexpr int kSlideIterations = 4;
constexpr int kDepenetrationIterations = 4;
// Shorter lengths count as zero, which guards the divisions in Flat and SlideMove. Walkable also
// uses it as rounding slack.
constexpr float kTinyDistance = 1.0e-5f;
constexpr float kClimbInput = 0.1f;
const glm::quat kUpright{1.0f, 0.0f, 0.0f, 0.0f};

glm::vec3 Flat(const glm::vec3& v) {
  const glm::vec3 flat(v.x, 0.0f, v.z);
  // Gives a unit heading, or zero for a vertical vector: (3, 5, 4) becomes (0.6, 0, 0.8).
  const float length = glm::length(flat);
  return length > kTinyDistance ? flat / length : glm::vec3(0.0f);
}

}  // namespace

MyCharacter::MyCharacter(MovementSettings settings) : settings_(settings) {
  // Throws on bad settings, so the rest of the class can rely on their ranges and relations.
  Validate(settings_);
  height_ = settings_.height;
}

bool MyCharacter::CanControl() const { return allowControl_ && enabled(); }

void MyCharacter::AllowControlPlayer(bool allow) {
  allowControl_ = allow;
  if (allow) {
    // Granting control also ends MovementMode::None, so a frozen character can move again.
    mode_ = MovementMode::Walking;
    return;
  }
  input_.crouch = false;
  input_.run = false;
  input_.jump = false;
  sprinting_ = false;
  if (isClimbing()) climbing_ = ClimbingState::None;
  // Cuts off a jump on its way up but leaves a fall going, since gravity still applies without
  // control.
  motion_.y = std::min(motion_.y, 0.0f);
}

void MyCharacter::SetMovementMode(MovementMode mode) {
  mode_ = mode;
  // Update does nothing in this mode; clearing the state here keeps old momentum from returning
  // when walking resumes.
  if (mode == MovementMode::None) {
    motion_ = glm::vec3(0.0f);
    velocity_ = glm::vec3(0.0f);
    climbing_ = ClimbingState::None;
    sprinting_ = false;
  }
}

void MyCharacter::SetPosition(const engine::Transform& target) { SetPosition(target.position(), target.rotation()); }

void MyCharacter::SetPosition(const glm::vec3& position, const glm::quat& rotation) {
  // Only the heading is taken, so a tilted spawn point leaves the capsule upright.
  yaw_ = engine::EulerAngles(rotation).y;
  pitch_ = 0.0f;
  transform().SetPosition(position);
  if (engine::Transform* pivot = viewPivot_.Get()) pivot->SetLocalRotation(kUpright);
  transform().SetRotation(engine::Euler(0.0f, yaw_, 0.0f));
  motion_ = glm::vec3(0.0f);
  velocity_ = glm::vec3(0.0f);
  climbing_ = ClimbingState::None;
  // The next walking move therefore falls until it meets ground, without snapping down by
  // stepOffset.
  grounded_ = false;
}

void MyCharacter::Look(float yawDelta, float pitchDelta) {
  if (!CanControl()) return;
  SetLookAngles(yaw_ + yawDelta, pitch_ + pitchDelta);
}

void MyCharacter::SetLookAngles(float yaw, float pitch) {
  // fmod keeps the sign: 370 becomes 10 and -370 becomes -10. Pitch is clamped instead, so the
  // view cannot tip over.
  yaw_ = std::fmod(yaw, 360.0f);
  pitch_ = std::clamp(pitch, -settings_.maxPitch, settings_.maxPitch);
  ApplyLook();
}

void MyCharacter::ApplyLook() {
  // The body only turns and the pivot only tilts, which keeps the capsule upright however far the
  // player looks up or down.
  transform().SetRotation(engine::Euler(0.0f, yaw_, 0.0f));
  if (engine::Transform* pivot = viewPivot_.Get()) pivot->SetLocalRotation(engine::Euler(pitch_, 0.0f, 0.0f));
}

void MyCharacter::SetViewPivot(engine::Transform* pivot) {
  viewPivot_ = pivot;
  // Stores the height the pivot has when standing, even if it is set during a crouch: with heights
  // 1.8 and 1.1, a pivot at 0.9 is recorded as 1.6.
  if (pivot != nullptr) viewPivotStandingY_ = pivot->localPosition().y + (settings_.height - height_);
}

void MyCharacter::SetSpeedFactor(float factor) {
  // NaN and infinity are refused because the factor goes straight into the position through
  // MoveWalking.
  if (!std::isfinite(factor) || factor < 0.0f) {
    throw std::invalid_argument("movement speed factor must be zero or positive, got " + std::to_string(factor));
  }
  speedFactor_ = factor;
}

// Based on real displacement, so pushing straight into a wall reads as about zero.
float MyCharacter::speed() const { return glm::length(glm::vec2(velocity_.x, velocity_.z)); }

bool MyCharacter::isClimbing() const {
  // Releasing is left out on purpose of the result: Update then walks in the same frame and uses
  // the momentum set at release.
  return climbing_ == ClimbingState::Grabbing || climbing_ == ClimbingState::Grabbed;
}

void MyCharacter::Awake() {
  engine::GameObject& object = gameObject();
  engine::CapsuleCollider* capsule = object.GetComponent<engine::CapsuleCollider>();
  if (capsule == nullptr) capsule = &object.AddComponent<engine::CapsuleCollider>();
  capsule->SetRadius(settings_.radius);
  capsule_ = capsule;
  engine::Rigidbody* body = object.GetComponent<engine::Rigidbody>();
  if (body == nullptr) body = &object.AddComponent<engine::Rigidbody>();
  // Update places the character itself, so forces and gravity from the simulation must not move
  // the body as well.
  body->SetIsKinematic(true);
  body->SetUseGravity(false);
  body_ = body;
  // Needs capsule_ to be set already, or the collider would keep its old height and centre.
  SetHeight(height_);
  // Takes over the spawn heading, so the first look input turns from there and not from zero.
  yaw_ = engine::EulerAngles(transform().rotation()).y;
}

engine::QueryOptions MyCharacter::SweepOptions() const {
  engine::QueryOptions options;
  // Without this, casts starting inside the character's own capsule would hit it.
  if (const engine::Rigidbody* body = body_.Get()) options.ignoreBody = body->physicsId();
  return options;
}

engine::CapsuleShape MyCharacter::Capsule(float height, float radius) const {
  return engine::CapsuleShape{radius, height, engine::Axis::Y};
}

std::optional<engine::PhysicsHit> MyCharacter::Sweep(const glm::vec3& feet, const glm::vec3& direction,
                                                     float distance) const {
  const glm::vec3 center = feet + engine::kUp * (height_ * 0.5f);
  return engine::DevicePhysics::Of(device()).world().ShapeCast(Capsule(height_, settings_.radius), center, kUpright,
                                                               direction, distance, settings_.collisionMask,
                                                               SweepOptions());
}

void MyCharacter::Depenetrate(glm::vec3& feet) const {
  const engine::PhysicsWorld& world = engine::DevicePhysics::Of(device()).world();
  for (int i = 0; i < kDepenetrationIterations; ++i) {
    const glm::vec3 center = feet + engine::kUp * (height_ * 0.5f);
    const auto contacts = world.ShapeContacts(Capsule(height_, settings_.radius), center, kUpright,
                                              settings_.collisionMask, SweepOptions());
    if (contacts.empty()) return;
    // Only the deepest contact is resolved in each pass, because moving out of it may clear or
    // change the others. What remains after the last pass is left to the next frame.
    const auto deepest = std::max_element(contacts.begin(), contacts.end(),
                                          [](const auto& a, const auto& b) { return a.depth < b.depth; });
    // Half a skin is added to leave a small gap: depth 0.05 with skin 0.02 moves the capsule by
    // 0.06.
    feet += deepest->normal * (deepest->depth + settings_.skinWidth * 0.5f);
  }
}

bool MyCharacter::Walkable(const glm::vec3& normal) const {
  // The y of a unit normal is the cosine of the slope angle. With a limit of 45 degrees the
  // threshold is about 0.707, so a 30 degree slope (0.866) passes and a 60 degree one (0.5) fails.
  return normal.y >= std::cos(glm::radians(settings_.slopeLimit)) - kTinyDistance;
}

std::optional<glm::vec3> MyCharacter::SlideMove(glm::vec3& feet, glm::vec3 motion, bool stayLevel) const {
  std::optional<glm::vec3> firstNormal;
  for (int i = 0; i < kSlideIterations; ++i) {
    const float distance = glm::length(motion);
    if (distance < kTinyDistance) break;
    const glm::vec3 direction = motion / distance;
    // The cast reaches one skin further than the move, so a surface just past the end still keeps
    // its gap.
    const auto hit = Sweep(feet, direction, distance + settings_.skinWidth);
    if (!hit) {
      feet += motion;
      break;
    }
    // With motion 0.10, skin 0.02 and a hit at 0.05, the capsule travels 0.03 and 0.07 is left to
    // slide. A hit nearer than the skin gives no travel rather than a step back.
    const float travel = std::max(0.0f, hit->distance - settings_.skinWidth);
    feet += direction * travel;
    if (!firstNormal) firstNormal = hit->normal;
    glm::vec3 normal = hit->normal;
    if (stayLevel && !Walkable(normal)) {
      // Walls and steep faces block sideways only, so walking never climbs them.
      normal = Flat(normal);
      // A face pointing straight down has no sideways part to slide along, so the move ends here.
      if (normal == glm::vec3(0.0f)) break;
    }
    glm::vec3 rest = direction * (distance - travel);
    // Removes the part going into the surface. A rest of (0.042, 0, 0.056) against normal (-1, 0,
    // 0) becomes (0, 0, 0.056), which the next pass tries.
    rest -= normal * glm::dot(rest, normal);
    motion = rest;
  }
  return firstNormal;
}

bool MyCharacter::HasHeadroom(const glm::vec3& feet) const {
  // A slightly thinner capsule lifted by the skin, so the floor and the walls
  // the character already touches do not count.
  const float radius = settings_.radius - settings_.skinWidth;
  const glm::vec3 center = feet + engine::kUp * (settings_.height * 0.5f + settings_.skinWidth);
  return engine::DevicePhysics::Of(device())
      .world()
      .OverlapShape(Capsule(settings_.height, radius), center, kUpright, settings_.collisionMask, SweepOptions())
      .empty();
}

bool MyCharacter::TouchesLadder(const glm::vec3& feet) const {
  const engine::DevicePhysics& physics = engine::DevicePhysics::Of(device());
  engine::QueryOptions options = SweepOptions();
  options.includeTriggers = true;
  options.onlyTriggers = true;
  // The capsule stops a skin short of solid surfaces, so the test shape is made wider to reach a
  // ladder volume lying at such a wall.
  const float radius = settings_.radius + 2.0f * settings_.skinWidth;
  const glm::vec3 center = feet + engine::kUp * (height_ * 0.5f);
  for (const engine::ColliderId id :
       physics.world().OverlapShape(Capsule(height_ + 2.0f * settings_.skinWidth, radius), center, kUpright,
                                    engine::layers::kEverything, options)) {
    const engine::Collider* collider = physics.ColliderById(id);
    if (collider == nullptr) continue;
    const engine::GameObject& object = collider->gameObject();
    // All layers are queried because the tag makes a trigger a ladder on any layer.
    if ((settings_.ladderMask & engine::layers::Mask(object.layer())) != 0 || object.CompareTag("Ladder")) return true;
  }
  return false;
}

void MyCharacter::SetHeight(float height) {
  height_ = height;
  if (engine::CapsuleCollider* capsule = capsule_.Get()) {
    capsule->SetHeight(height);
    // The centre moves with the height, so the feet stay in place and the capsule shrinks from the
    // top.
    capsule->SetCenter(engine::kUp * (height * 0.5f));
  }
  if (engine::Transform* pivot = viewPivot_.Get()) {
    glm::vec3 local = pivot->localPosition();
    // Lowers the view by the height lost: a standing pivot at 1.6 goes to 0.9 when the height
    // drops from 1.8 to 1.1.
    local.y = viewPivotStandingY_ - (settings_.height - height);
    pivot->SetLocalPosition(local);
  }
}

void MyCharacter::UpdateCrouch(const glm::vec3& feet, bool wantsCrouch) {
  if (wantsCrouch && !crouching_) {
    crouching_ = true;
    SetHeight(settings_.crouchHeight);
  } else if (!wantsCrouch && crouching_ && HasHeadroom(feet)) {
    crouching_ = false;
    SetHeight(settings_.height);
  }
}

void MyCharacter::UpdateClimbing(glm::vec3& feet, const MovementInput& input, bool jumpPressed, float dt) {
  const glm::vec3 forward = Flat(transform().forward());
  switch (climbing_) {
    case ClimbingState::None:
      // The ladder query only matters to a player pushing forward or back.
      if (std::abs(input.move.y) > kClimbInput && CanControl() && TouchesLadder(feet)) {
        climbing_ = ClimbingState::Grabbing;
        grabTimer_ = settings_.grabbingTime;
        motion_ = glm::vec3(0.0f);
        grounded_ = false;
        sprinting_ = false;
      }
      return;
    case ClimbingState::Grabbing:
      // The character hangs still meanwhile, as Update skips walking. With grabbingTime 0.15 and
      // frames of 0.02, climbing starts on the eighth Update after the grab.
      grabTimer_ -= dt;
      if (grabTimer_ <= 0.0f) climbing_ = ClimbingState::Grabbed;
      return;
    case ClimbingState::Grabbed: {
      // Leaving the ladder volume, losing control or a fresh jump press all let go.
      bool release = jumpPressed || !CanControl() || !TouchesLadder(feet);
      if (!release) {
        const glm::vec3 right = Flat(transform().right());
        const float climb = input.move.y * settings_.climbingSpeed;
        const glm::vec3 motion = (engine::kUp * climb + right * (input.move.x * settings_.climbingSpeed * 0.5f)) * dt;
        SlideMove(feet, motion, false);
        // The floor is tested only on the way down; otherwise a character who grabbed the ladder
        // while standing would let go at once.
        if (climb < 0.0f) {
          const auto ground = Sweep(feet, engine::kDown, 2.0f * settings_.skinWidth);
          release = ground && Walkable(ground->normal);
        }
      }
      if (release) {
        climbing_ = ClimbingState::Releasing;
        // Leaving the top of a ladder carries the character over the ledge.
        motion_ = forward * (input.move.y * settings_.walkSpeed);
        // Only a forward push gives lift: full forward input with the defaults leaves at 4 forward
        // and 3 up, while pulling back gives no upward speed.
        motion_.y = std::max(0.0f, input.move.y) * settings_.climbingSpeed;
      }
      return;
    }
    // Spends one Update without a ladder test, so a release is not followed by a new grab in the
    // very next frame.
    case ClimbingState::Releasing: climbing_ = ClimbingState::None; return;
  }
}

void MyCharacter::MoveWalking(glm::vec3& feet, const MovementInput& input, bool jumpPressed, float dt) {
  glm::vec2 move = input.move;
  // Keeps diagonal input from being faster than straight input; shorter input keeps its length and
  // gives a slower walk.
  if (glm::length(move) > 1.0f) move = glm::normalize(move);
  const bool moving = glm::length(move) > 0.01f;
  const glm::vec3 wish = Flat(transform().right()) * move.x + Flat(transform().forward()) * move.y;
  sprinting_ = input.run && moving && grounded_ && !crouching_;
  const float speed =
      (crouching_ ? settings_.crouchSpeed : (sprinting_ ? settings_.runSpeed : settings_.walkSpeed)) * speedFactor_;

  // On the ground the input sets the horizontal speed; in the air momentum carries on.
  if (grounded_) {
    motion_.x = wish.x * speed;
    motion_.z = wish.z * speed;
  }
  const bool jumped = jumpPressed && grounded_ && !crouching_;
  // Launch speed that just reaches jumpHeight against gravity: with 9.81 and a height of 1,
  // sqrt(19.62) is about 4.43.
  if (jumped) motion_.y = std::sqrt(2.0f * settings_.gravity * settings_.jumpHeight);
  if (!grounded_ || jumped) {
    motion_.y -= settings_.gravity * dt;
  } else {
    motion_.y = 0.0f;
  }
  const bool onGround = grounded_ && !jumped;
  const glm::vec3 horizontal(motion_.x * dt, 0.0f, motion_.z * dt);

  // Tries the move, lifted by `raise` first; true when it ends on walkable ground.
  auto attempt = [&](glm::vec3& at, float raise) {
    float raised = 0.0f;
    if (raise > 0.0f) {
      const auto ceiling = Sweep(at, engine::kUp, raise + settings_.skinWidth);
      // A low ceiling limits the lift, and the amount really gained is kept so that exactly this
      // much is taken back on the way down.
      raised = ceiling ? std::max(0.0f, ceiling->distance - settings_.skinWidth) : raise;
      at.y += raised;
    }
    SlideMove(at, horizontal, true);
    if (motion_.y > 0.0f) {
      const float rise = motion_.y * dt;
      const auto ceiling = Sweep(at, engine::kUp, rise + settings_.skinWidth);
      at.y += ceiling ? std::max(0.0f, ceiling->distance - settings_.skinWidth) : rise;
      // Hitting the head ends the rise, so the fall starts in the next frame. A step attempt never
      // gets here, because motion_.y is 0 on the ground.
      if (ceiling) motion_.y = 0.0f;
      return false;
    }
    const float fall = -motion_.y * dt;
    // Keeps a walking character on the ground down stairs and slopes. It is off in the air and on
    // a jump, which would otherwise be pulled back down.
    const float snap = onGround ? settings_.stepOffset : 0.0f;
    const auto ground = Sweep(at, engine::kDown, raised + fall + snap + settings_.skinWidth);
    if (ground && Walkable(ground->normal)) {
      at.y -= std::max(0.0f, ground->distance - settings_.skinWidth);
      return true;
    }
    if (ground) {
      // A steep face: slide down along it with what is left of the fall.
      const float travel = std::max(0.0f, ground->distance - settings_.skinWidth);
      at.y -= travel;
      // A face found only within the snap distance leaves nothing of the fall, and then there is
      // no slide.
      const float rest = raised + fall - travel;
      if (rest > 0.0f) SlideMove(at, engine::kDown * rest, false);
      return false;
    }
    // The snap distance is not applied here, so walking off a high ledge begins a normal fall.
    at.y -= raised + fall;
    return false;
  };

  bool landed = false;
  const bool tryStep = onGround && settings_.stepOffset > 0.0f && glm::length(horizontal) > kTinyDistance;
  glm::vec3 stepped = feet;
  // The raised move works on a copy. If it does not end on walkable ground, the copy is dropped
  // and the plain move starts again from the original feet.
  if (tryStep && attempt(stepped, settings_.stepOffset)) {
    feet = stepped;
    landed = true;
  } else {
    landed = attempt(feet, 0.0f);
  }
  grounded_ = landed;
  if (landed) motion_.y = 0.0f;
}

void MyCharacter::Update() {
  if (mode_ == MovementMode::None) return;
  const float dt = device().clock().deltaTime();
  // Covers a paused clock and NaN alike, and protects the division by dt at the end.
  if (!(dt > 0.0f)) return;
  // Without control the input is empty, but gravity and collisions still apply.
  const MovementInput input = CanControl() ? input_ : MovementInput{};
  // True only in the frame the button goes down, so holding it through a landing does not jump
  // again.
  const bool jumpPressed = input.jump && !jumpWasHeld_;
  jumpWasHeld_ = input.jump;

  const glm::vec3 start = transform().position();
  glm::vec3 feet = start;
  Depenetrate(feet);
  // Comes before any movement, so that the casts below use the height the character has in this
  // frame.
  UpdateCrouch(feet, input.crouch);
  UpdateClimbing(feet, input, jumpPressed, dt);
  if (isClimbing()) {
    grounded_ = false;
    sprinting_ = false;
  } else {
    MoveWalking(feet, input, jumpPressed, dt);
  }
  transform().SetPosition(feet);
  // Measured from the position before Depenetrate, so a push out of an overlap counts as movement
  // too.
  velocity_ = (feet - start) / dt;
}

}  // namespace tavro::movement
