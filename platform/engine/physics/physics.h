#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/handle.h"
#include "platform/engine/layers.h"
#include "platform/engine/physics/physics_world.h"

namespace tavro::engine {

class Collider;

struct RaycastHit {
  Handle<Collider> collider;
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  float distance = 0.0f;
};

// Queries against the physics of the current device (Device::Current()).
// Rays never hit the IgnoreRaycast layer and no query sees triggers unless the
// options ask for them.
class Physics {
 public:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  static std::optional<RaycastHit> Raycast(const glm::vec3& origin, const glm::vec3& direction,
                                           float maxDistance = kInfinity, std::uint32_t layerMask = layers::kEverything,
                                           const QueryOptions& options = {});
  // Nearest first.
  static std::vector<RaycastHit> RaycastAll(const glm::vec3& origin, const glm::vec3& direction,
                                            float maxDistance = kInfinity,
                                            std::uint32_t layerMask = layers::kEverything,
                                            const QueryOptions& options = {});
  static std::optional<RaycastHit> Linecast(const glm::vec3& start, const glm::vec3& end,
                                            std::uint32_t layerMask = layers::kEverything,
                                            const QueryOptions& options = {});
  // The pointers are valid for the current frame.
  static std::vector<Collider*> OverlapSphere(const glm::vec3& center, float radius,
                                              std::uint32_t layerMask = layers::kEverything,
                                              const QueryOptions& options = {});

  static glm::vec3 gravity();
  static void SetGravity(const glm::vec3& gravity);
  static void SyncTransforms();
};

}  // namespace tavro::engine
