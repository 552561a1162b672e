#pragma once

#include <string>

#include <glm/vec4.hpp>

namespace tavro::game {

struct ColorTypeConverter {
  // The rich-text colour text "#RRGGBB" of a colour: each channel clamped to
  // 0..1, scaled by 255 and truncated to a byte; alpha is ignored.
  static std::string ToRGBHex(glm::vec4 color);
};

}  // namespace tavro::game
