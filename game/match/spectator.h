#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class GameObject;
class Transform;
}  // namespace tavro::engine

namespace tavro::game {

// The orbiting camera rig that follows the watched character. The rig's own
// transform is the camera: it orbits the target at a fixed pitch, turns with
// the horizontal look input, stops short of walls and glides towards its
// wanted place at a bounded speed.
class Spectator : public engine::Component {
 public:
  float distanceAway = 1.2f;
  float distanceAbove = 0.25f;
  float smooth = 4.0f;           // camera travel per second at most
  float rotateAround = 70.0f;    // orbit yaw, degrees
  float rotationSpeed = 180.0f;  // degrees per second per unit of "Mouse X"
  glm::vec3 offset{0.0f};
  engine::Handle<engine::Transform> target;
  std::string targetTag = "Remote";
  std::uint32_t CamOcclusion = 0;  // layers that block the view
  float collisionOffset = 0.5f;
  float cameraHeight = 55.0f;  // orbit pitch, degrees
  float cameraPan = 0.0f;      // orbit roll, degrees
  struct WallHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
  };
  std::optional<WallHit> wallHit;
  glm::vec3 camPosition{0.0f};
  glm::vec3 targetOffset{0.0f};

  // Watches a new target (a character's transform or a fixed scene point):
  // the camera jumps to its orbit place at once and the match controller is told.
  void SetTarget(engine::Transform* newTarget);
  // Forgets the target.
  void Disable() { target.Reset(); }
  [[nodiscard]] engine::Transform* Target() const { return target.Get(); }

  // The orbit place for the current target and angles (remembers targetOffset).
  glm::vec3 CameraPosition();

  // The map's fixed view point (MapSettings.mapCamera) as a scene object to
  // watch when nobody can be spectated; made on first use.
  engine::Transform& MapCameraPoint();

 private:
  void FixedUpdate() override;
  void LateUpdate() override;

  engine::Handle<engine::GameObject> mapCameraPoint_;
};

}  // namespace tavro::game
