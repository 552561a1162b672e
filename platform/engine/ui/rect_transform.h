#pragma once

#include <glm/vec2.hpp>

#include "platform/engine/component.h"

namespace tavro::engine {

// The screen placement of a widget: its position relative to its anchor and
// its size, in canvas units. Headless nothing lays it out; the windowed
// client draws with it, and the touch-button layout editor moves and sizes
// buttons through it.
class RectTransform : public Component {
 public:
  [[nodiscard]] glm::vec2 anchoredPosition() const { return anchoredPosition_; }
  void SetAnchoredPosition(glm::vec2 position) { anchoredPosition_ = position; }
  [[nodiscard]] glm::vec2 sizeDelta() const { return sizeDelta_; }
  void SetSizeDelta(glm::vec2 size) { sizeDelta_ = size; }

 private:
  glm::vec2 anchoredPosition_{0.0f};
  glm::vec2 sizeDelta_{100.0f, 100.0f};
};

}  // namespace tavro::engine
