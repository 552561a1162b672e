/*
 * Computes an orbit place around the watched transform and moves its own transform there. The
 * fixed step turns the yaw by the look input, and the late step derives the wanted place, shortens
 * it at walls and glides towards it. Without a target both steps do nothing, so the camera stays
 * where it was.
 */
#include "game/match/spectator.h"

#include <glm/geometric.hpp>

#include "game/match/game_controller.h"
#include "game/match/map_settings.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input/input.h"
#include "platform/engine/math.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

namespace tavro::game {

void Spectator::SetTarget(engine::Transform* newTarget) {
  if (newTarget == nullptr || target.Get() == newTarget) return;
  target = newTarget;
  // Starts 45 degrees short of the target's own yaw: a target facing 90 gives 45, and one facing 0
  // gives -45, which LateUpdate wraps to 315.
  rotateAround = newTarget->eulerAngles().y - 45.0f;
  transform().SetPosition(CameraPosition());
  if (auto* controller = GameController::Instance()) controller->OnSpectatePlayer(*newTarget);
}

// Refreshes targetOffset as a side effect, and LateUpdate relies on that for its wall test and for
// LookAt. With no target the orbit is centred on offset alone.
glm::vec3 Spectator::CameraPosition() {
  const engine::Transform* watched = target.Get();
  targetOffset = (watched != nullptr ? watched->position() : glm::vec3(0.0f)) + offset;
  const glm::vec3 orbit = engine::Euler(cameraHeight, rotateAround, cameraPan) * glm::vec3(1.0f, 1.0f, 1.0f);
  return targetOffset + engine::kUp * distanceAbove - orbit * distanceAway;
}

engine::Transform& Spectator::MapCameraPoint() {
  if (!mapCameraPoint_) {
    engine::GameObject& point = device().CreateObject("MapCamera");
    if (const MapSettings* map = MapSettings::instance()) {
      point.transform().SetPositionAndRotation(map->mapCamera.position, map->mapCamera.rotation);
    }
    mapCameraPoint_ = &point;
  }
  return mapCameraPoint_->transform();
}

void Spectator::FixedUpdate() {
  if (!target) return;
  rotateAround +=
      engine::Input::Of(device()).GetAxis(engine::Input::kMouseX) * rotationSpeed * device().clock().fixedDeltaTime();
}

void Spectator::LateUpdate() {
  if (!target) return;
  // Beyond 360 the yaw restarts at 0, while a negative yaw gains one full turn: -10 becomes 350.
  if (rotateAround > 360.0f) {
    rotateAround = 0.0f;
  } else if (rotateAround < 0.0f) {
    rotateAround += 360.0f;
  }
  camPosition = CameraPosition();

  wallHit.reset();
  if (CamOcclusion != 0) {
    if (const auto hit = engine::Physics::Linecast(targetOffset, camPosition, CamOcclusion)) {
      wallHit = WallHit{hit->point, hit->normal};
      // Only x and z move to the wall, pushed out along its normal by collisionOffset; the height
      // stays that of the orbit.
      camPosition.x = hit->point.x + hit->normal.x * collisionOffset;
      camPosition.z = hit->point.z + hit->normal.z * collisionOffset;
    }
  }

  engine::Transform& camera = transform();
  if (glm::distance(camera.position(), camPosition) > 0.001f) {
    // The step is capped at smooth times the frame time: with 4 and a frame of 0.02 s, at most
    // 0.08 units.
    camera.SetPosition(engine::MoveTowards(camera.position(), camPosition, smooth * device().clock().deltaTime()));
  }
  camera.LookAt(targetOffset);
}

}  // namespace tavro::game
