/*
 * Measures a swipe between a finger's start and end, then turns the object by the resulting
 * direction each frame.
 */
#include "game/match/swipe_camera_input.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "platform/engine/device.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

namespace tavro::game {

void SwipeCameraInput::TouchBegan(int finger, glm::vec2 position) { touchStarts_[finger] = position; }

void SwipeCameraInput::TouchEnded(int finger, glm::vec2 position) {
  const auto start = touchStarts_.find(finger);
  if (start == touchStarts_.end()) return;
  const glm::vec2 moved = position - start->second;
  touchStarts_.erase(start);
  // Only the end point must lie in the zone. With a minimum of 20, a move of (30, 0) gives (1, 0),
  // while (15, 15) gives zero and stops the turning.
  const bool far = std::abs(moved.x) > minSwipeDistance || std::abs(moved.y) > minSwipeDistance;
  swipeDelta_ = far && swipeZone.Contains(position) ? glm::normalize(moved) : glm::vec2(0.0f);
}

void SwipeCameraInput::Update() {
  const float turn = rotationSpeed * device().clock().deltaTime();
  transform().Rotate(glm::vec3(swipeDelta_.y * turn, -swipeDelta_.x * turn, 0.0f));
}

}  // namespace tavro::game
