#pragma once

#include <glm/vec4.hpp>

namespace tavro::game {

// The launcher's colours for chosen and not chosen rows and buttons: menu
// rows (rooms, maps, items), the row under the finger, and category buttons
// (capacity, duration, sub-mode).
struct LauncherPalette {
  static constexpr glm::vec4 selectedMenuColor{1.0f, 0.62f, 0.1f, 1.0f};
  static constexpr glm::vec4 deselectedMenuColor{0.16f, 0.17f, 0.2f, 0.9f};
  static constexpr glm::vec4 selectedCategoryColor{1.0f, 0.75f, 0.2f, 1.0f};
  static constexpr glm::vec4 deselectedCategoryColor{0.55f, 0.57f, 0.62f, 1.0f};
  static constexpr glm::vec4 highlightedColor{0.32f, 0.55f, 0.95f, 1.0f};
  static constexpr glm::vec4 greenColor{0.3f, 0.85f, 0.35f, 1.0f};
  static constexpr glm::vec4 whiteColor{1.0f, 1.0f, 1.0f, 1.0f};
};

}  // namespace tavro::game
