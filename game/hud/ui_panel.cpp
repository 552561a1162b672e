/*
 * Switches a panel's root object on and off; a panel without a root counts as hidden.
 */
#include "game/hud/ui_panel.h"

#include "platform/engine/game_object.h"

namespace tavro::game {

void UIPanel::Show() {
  if (root) root->SetActive(true);
}

void UIPanel::Hide() {
  if (root) root->SetActive(false);
}

bool UIPanel::IsShown() const { return root && root->activeSelf(); }

}  // namespace tavro::game
