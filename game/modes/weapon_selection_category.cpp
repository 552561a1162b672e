/*
 * Colours the title of a weapon-selection tab, skipping a title that is gone.
 */
#include "game/modes/weapon_selection_category.h"

#include "platform/engine/ui/text.h"

namespace tavro::game {

void WeaponSelectionCategory::SetHeaderColor(const glm::vec4& color) {
  if (auto* text = header.Get()) text->SetColor(color);
}

}  // namespace tavro::game
