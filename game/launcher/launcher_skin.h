/*
 * Holds the plain colour values of one theme, opaque white unless set, which LauncherSkins paints
 * or hands out.
 */
#pragma once

#include <string>

#include <glm/vec4.hpp>

namespace tavro::game {

// One colour theme of the launcher.
struct LauncherSkin {
  // A translation key, resolved when the dropdown is filled.
  std::string name;
  glm::vec4 fillColor{1.0f};
  glm::vec4 selectedCategoryColor{1.0f};
  glm::vec4 deselectedCategoryColor{1.0f};
  glm::vec4 selectedMenuColor{1.0f};
  glm::vec4 deselectedMenuColor{1.0f};
  glm::vec4 disabledColor{1.0f};
  glm::vec4 darkTextColor{1.0f};
  glm::vec4 highlightedColor{1.0f};
  glm::vec4 popupBackgroundColor{1.0f};
  glm::vec4 popupElementsColor{1.0f};
};

}  // namespace tavro::game
