#pragma once

#include <cstdint>
#include <optional>

#include <glm/vec3.hpp>

#include "platform/engine/physics/physics.h"

namespace tavro::game {

class HitBox;

// What one shot ray met: the nearest collider on the shot layers and, when
// that collider is a hit zone of a character, the zone.
struct ShotHit {
  engine::RaycastHit hit;
  HitBox* hitBox = nullptr;  // valid for the current frame
};

// Casts a shot of `distance` units from `origin` along the unit `direction`
// against the layers of `mask`. Hit zones are triggers, so triggers on those
// layers count.
[[nodiscard]] std::optional<ShotHit> TraceShot(const glm::vec3& origin, const glm::vec3& direction, float distance,
                                               std::uint32_t mask);

}  // namespace tavro::game
