/*
 * Finds what a camera points at by casting a ray and skipping the looker's own colliders.
 * LocalLookRay feeds the match's camera and character to LookRay. HasTag and HitRoot accept the
 * optional result directly, turning an empty one into false or null.
 */
#include "game/modes/look_ray.h"

#include <charconv>
#include <cstdint>
#include <system_error>

#include <glm/geometric.hpp>

#include "game/match/game_controller.h"
#include "game/match/player_network_controller.h"
#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/transform.h"

namespace tavro::game {

std::optional<engine::RaycastHit> LookRay(const engine::Transform* camera, const engine::GameObject* self,
                                          float length) {
  if (camera == nullptr) return std::nullopt;
  glm::vec3 direction = camera->forward();
  const float magnitude = glm::length(direction);
  // Dividing by a near-zero length would give an unusable direction, so such a camera hits
  // nothing.
  if (magnitude <= 1e-5f) return std::nullopt;
  direction /= magnitude;
  engine::QueryOptions options;
  options.includeTriggers = true;
  // Two separate filters apply: includeTriggers admits trigger colliders, while the mask leaves
  // out objects on the layer named Trigger.
  const std::uint32_t mask = engine::layers::kEverything & ~engine::layers::Mask(engine::layers::Trigger);
  for (engine::RaycastHit& hit : engine::Physics::RaycastAll(camera->position(), direction, length, mask, options)) {
    const engine::Collider* collider = hit.collider.Get();
    if (collider == nullptr) continue;
    // Children count as self too, so colliders attached below the character do not block its view.
    if (self != nullptr && (&collider->gameObject() == self || collider->gameObject().IsChildOf(*self))) continue;
    return hit;
  }
  return std::nullopt;
}

std::optional<engine::RaycastHit> LocalLookRay(float length) {
  GameController* controller = GameController::Instance();
  if (controller == nullptr) return std::nullopt;
  const PlayerNetworkController* local = controller->Player();
  return LookRay(controller->LookOrigin(), local != nullptr ? &local->gameObject() : nullptr, length);
}

bool HasTag(const std::optional<engine::RaycastHit>& hit, std::string_view tag) {
  const engine::Collider* collider = hit ? hit->collider.Get() : nullptr;
  return collider != nullptr && collider->gameObject().CompareTag(tag);
}

engine::GameObject* HitRoot(const std::optional<engine::RaycastHit>& hit) {
  engine::Collider* collider = hit ? hit->collider.Get() : nullptr;
  return collider != nullptr ? &collider->gameObject().root() : nullptr;
}

// The whole text must be a non-negative decimal that fits an int: "12" gives 12, while "", "12a",
// "-1" and an overflowing number give none.
std::optional<int> ParseIndex(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end || value < 0) return std::nullopt;
  return value;
}

}  // namespace tavro::game
