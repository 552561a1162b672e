#pragma once

#include <cstdint>

#include "platform/engine/layers.h"

namespace tavro::engine {
class ContentObject;
}

namespace tavro::movement {

// Speeds in units per second, sizes in units, angles in degrees.
struct MovementSettings {
  float walkSpeed = 4.0f;
  float runSpeed = 7.0f;
  float crouchSpeed = 2.0f;
  float jumpHeight = 1.0f;
  float gravity = 9.81f;  // downward acceleration
  float radius = 0.35f;
  float height = 1.8f;
  float crouchHeight = 1.1f;
  float stepOffset = 0.3f;
  float slopeLimit = 45.0f;
  float climbingSpeed = 3.0f;
  float grabbingTime = 0.15f;  // seconds held still when grabbing a ladder
  float skinWidth = 0.02f;     // gap kept to what the capsule touches
  float maxPitch = 89.0f;
  std::uint32_t collisionMask = engine::layers::kEverything;
  // Trigger volumes on these layers, or tagged "Ladder", are ladders.
  std::uint32_t ladderMask = engine::layers::Mask(engine::layers::Ladder);
};

// Throws std::invalid_argument naming the first field out of range.
void Validate(const MovementSettings& settings);

// Members named like the fields, each optional (the defaults above); the masks
// are arrays of layer names. Throws ContentError at the offending member.
MovementSettings ReadMovementSettings(const engine::ContentObject& object);

}  // namespace tavro::movement
