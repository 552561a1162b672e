/*
 * Pulls its object back toward the local position it had at Awake, covering a share of the
 * remaining distance each frame.
 */
#include "game/match/camera_bob.h"

#include <algorithm>

#include "platform/engine/device.h"
#include "platform/engine/math.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

namespace tavro::game {

void CameraBob::Awake() { restPosition_ = transform().localPosition(); }

void CameraBob::Update() {
  // With smooth at 1, a 0.02 s frame covers 2% of the gap; the upper clamp stops a very long frame
  // from overshooting.
  const float rate = std::clamp(device().clock().deltaTime() * smooth, 0.0f, 1.0f);
  transform().SetLocalPosition(engine::Lerp(transform().localPosition(), restPosition_, rate));
}

}  // namespace tavro::game
