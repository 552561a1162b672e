#pragma once

#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class GameObject;
}

namespace tavro::game {

// A missile moved by the physics engine that explodes on its first contact
// (or after destroyDelay when that is set), leaving its trails behind.
class Projectile : public engine::Component {
 public:
  // Template of the explosion.
  std::string explosion;
  float destroyDelay = 0.0f;
  float timeOut = 3.0f;
  std::vector<engine::Handle<engine::GameObject>> objectsToDestroy;
  std::optional<glm::vec3> contact;
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  // Copies that only show the projectile make explosions that deal nothing.
  bool isRemote = false;

  // Explodes now.
  void Kill();

 private:
  void Start() override;
  void FixedUpdate() override;

  glm::vec3 lastPosition_{0.0f};
  bool killed_ = false;
};

}  // namespace tavro::game
