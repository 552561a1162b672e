#pragma once

#include <glm/vec4.hpp>

#include "platform/engine/component.h"

namespace tavro::engine {

// Base of the drawn widgets (texts and pictures): a colour with alpha.
class Graphic : public Component {
 public:
  [[nodiscard]] const glm::vec4& color() const { return color_; }
  void SetColor(const glm::vec4& color) { color_ = color; }
  [[nodiscard]] float alpha() const { return color_.a; }
  // Keeps the colour, changes only its alpha.
  void SetAlpha(float alpha) { color_.a = alpha; }

 private:
  glm::vec4 color_{1.0f, 1.0f, 1.0f, 1.0f};
};

}  // namespace tavro::engine
