/*
 * Tells a drag from a tap through canScale, which is cleared when a drag begins and set when it
 * ends, so a click arriving in between does not resize the button.
 */
#include "game/hud/drag.h"

#include "game/hud/ui_controller.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/rect_transform.h"

namespace tavro::game {

void Drag::Awake() {
  if (auto* button = gameObject().GetComponent<engine::Button>()) {
    click_ = button->onClick.Subscribe([this] { OnPointerClick(); });
  }
}

void Drag::OnBeginDrag() {
  canScale = false;
  // The layout counts as unsaved from the start of the drag, before any movement is applied.
  if (controller) controller->SetUnsaved(true);
}

void Drag::OnDrag(glm::vec2 pointer) {
  auto* rect = gameObject().GetComponent<engine::RectTransform>();
  if (rect == nullptr) rect = &gameObject().AddComponent<engine::RectTransform>();
  rect->SetAnchoredPosition(pointer);
}

void Drag::OnEndDrag() { canScale = true; }

void Drag::OnPointerClick() {
  if (canScale && controller) controller->ChangeElementScale(id);
}

}  // namespace tavro::game
