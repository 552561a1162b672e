#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/physics/physics.h"

namespace tavro::engine {
class GameObject;
class Transform;
}  // namespace tavro::engine

namespace tavro::game {

// What the local player looks at: the first collider along the camera's
// forward within `length`, hit zones and pick-ups included (they are
// triggers), never one of `self`'s own colliders. None without a camera.
std::optional<engine::RaycastHit> LookRay(const engine::Transform* camera, const engine::GameObject* self,
                                          float length);
// The same from the match's main camera, past the local player's character.
std::optional<engine::RaycastHit> LocalLookRay(float length);

bool HasTag(const std::optional<engine::RaycastHit>& hit, std::string_view tag);
// The root object of the hit collider, or none.
engine::GameObject* HitRoot(const std::optional<engine::RaycastHit>& hit);
// The index a dropped weapon carries as its object name.
std::optional<int> ParseIndex(const std::string& text);

}  // namespace tavro::game
