#pragma once

#include <map>

#include <glm/vec2.hpp>

#include "platform/engine/component.h"

namespace tavro::game {

// Turns its object by the last swipe: a touch that travelled more than
// `minSwipeDistance` on either axis and ended inside `swipeZone` sets
// `SwipeDelta` to its normalised movement (else zero), and the object keeps
// turning by it every frame until the next swipe.
class SwipeCameraInput : public engine::Component {
 public:
  struct Rect {
    glm::vec2 min{0.0f};
    glm::vec2 size{0.0f};
    [[nodiscard]] bool Contains(glm::vec2 point) const {
      return point.x >= min.x && point.y >= min.y && point.x < min.x + size.x && point.y < min.y + size.y;
    }
  };

  float minSwipeDistance = 20.0f;  // screen points
  float rotationSpeed = 2.0f;      // degrees per second per unit of SwipeDelta
  Rect swipeZone;

  [[nodiscard]] glm::vec2 SwipeDelta() const { return swipeDelta_; }

  // Touches as the screen reports them, by finger id, in screen points.
  void TouchBegan(int finger, glm::vec2 position);
  void TouchEnded(int finger, glm::vec2 position);

 private:
  void Update() override;

  std::map<int, glm::vec2> touchStarts_;
  glm::vec2 swipeDelta_{0.0f};
};

}  // namespace tavro::game
