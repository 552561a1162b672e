/*
 * Keeps the placement, size and transparency of the touch buttons and carries them between the
 * saved settings, the entries and the widgets. SetUI chooses the tag that starts every save key,
 * so each tag has a layout of its own, and loads it. Edits act on the widgets at once but stay
 * unsaved until SaveUI. Sizes and transparency are held as indices into the gradation lists, and a
 * button's id is its index in buttons.
 */
#include "game/hud/ui_controller.h"

#include <algorithm>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "game/account/save_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/text.h"

namespace tavro::game {

void UIController::SetUI(std::string tag) {
  // The tag has to change before loading, since the keys are built from it.
  currentGameTag = std::move(tag);
  LoadUI();
}

void UIController::LoadUI() {
  for (UIControllerObject& entry : buttons) {
    // A negative resetScale marks a fixed size: no stored value is read, Place leaves the widget's
    // size alone and ChangeElementScale ignores the button.
    entry.currentScale = entry.resetScale;
    // A fixed size stays fixed; a stored size that no longer exists falls back to the default.
    if (entry.resetScale >= 0) {
      const int stored = SaveManager::GetInt(KeyOf(entry, "scale"), entry.resetScale, true);
      if (ValidScale(stored)) entry.currentScale = stored;
    }
    // Only x and y are stored; z always comes from the reset pose.
    entry.currentPose = {SaveManager::GetFloat(KeyOf(entry, "x"), entry.resetPose.x),
                         SaveManager::GetFloat(KeyOf(entry, "y"), entry.resetPose.y), entry.resetPose.z};
    Place(entry);
  }
  currentTransparency = SaveManager::GetInt(currentGameTag + "transparency", DefaultTransparency(), true);
  // A stored index may lie outside the present list, and SetTransparency would then leave the
  // images untouched.
  if (currentTransparency < 0 || currentTransparency >= static_cast<int>(transparentGradation.size())) {
    currentTransparency = DefaultTransparency();
  }
  SetTransparency();
  SetUnsaved(false);
}

void UIController::SaveUI() {
  SaveManager::SaveInt(currentGameTag + "transparency", currentTransparency, true);
  for (UIControllerObject& entry : buttons) {
    // The widget's position is read back because it may have been moved without the entry knowing.
    // A button without a widget keeps the pose it last had.
    if (entry.element) {
      if (const auto* rect = entry.element->GetComponent<engine::RectTransform>()) {
        entry.currentPose.x = rect->anchoredPosition().x;
        entry.currentPose.y = rect->anchoredPosition().y;
      }
    }
    SaveManager::SaveInt(KeyOf(entry, "scale"), entry.currentScale, true);
    SaveManager::SaveFloat(KeyOf(entry, "x"), entry.currentPose.x);
    SaveManager::SaveFloat(KeyOf(entry, "y"), entry.currentPose.y);
  }
  SetUnsaved(false);
}

// Changes the entries and widgets only; the stored layout stays as it was until SaveUI.
void UIController::ResetUI() {
  for (UIControllerObject& entry : buttons) {
    entry.currentScale = entry.resetScale;
    entry.currentPose = entry.resetPose;
    Place(entry);
  }
  currentTransparency = std::max(0, static_cast<int>(transparentGradation.size()) - 1);
  SetTransparency();
  SetUnsaved(true);
}

void UIController::AddButtonElement(int buttonId, engine::GameObject& element) {
  Entry(buttonId).element = &element;
  // The image must be found first, because LoadUI ends by setting its transparency. LoadUI also
  // reloads the other buttons, so widgets should be attached before editing starts: unsaved edits
  // give way to the stored values.
  LoadImage(buttonId);
  LoadUI();
}

void UIController::SetActiveButtons(const std::vector<int>& buttonsToActivate) {
  // Hiding all buttons first leaves those not listed hidden.
  for (UIControllerObject& entry : buttons) {
    if (entry.element) entry.element->SetActive(false);
  }
  for (const int id : buttonsToActivate) {
    // Checked here so that an unknown id is skipped with a warning, where Entry would throw and
    // leave the remaining buttons hidden.
    if (id < 0 || id >= static_cast<int>(buttons.size())) {
      spdlog::warn("the touch-button layout has no button {} to show", id);
      continue;
    }
    if (const auto& element = buttons[static_cast<std::size_t>(id)].element) element->SetActive(true);
    LoadImage(id);
  }
}

void UIController::ChangeElementScale(int elementId) {
  UIControllerObject& entry = Entry(elementId);
  if (entry.currentScale < 0 || scaleGradation.empty()) return;
  // Steps to the next size and wraps round: with five sizes, 4 goes back to 0.
  entry.currentScale = (entry.currentScale + 1) % static_cast<int>(scaleGradation.size());
  Place(entry);
  SetUnsaved(true);
}

void UIController::ChangeTransparency() {
  if (transparentGradation.empty()) return;
  currentTransparency = (currentTransparency + 1) % static_cast<int>(transparentGradation.size());
  SetTransparency();
  SetUnsaved(true);
}

void UIController::SetTransparency() {
  // This also covers an empty list, for which even index 0 is out of range.
  if (currentTransparency < 0 || currentTransparency >= static_cast<int>(transparentGradation.size())) return;
  const float alpha = transparentGradation[static_cast<std::size_t>(currentTransparency)];
  for (UIControllerObject& entry : buttons) {
    if (entry.image && !entry.ignoreTransparency) entry.image->SetAlpha(alpha);
  }
}

void UIController::LoadButtonsImages() {
  for (int id = 0; id < static_cast<int>(buttons.size()); ++id) LoadImage(id);
}

// Searches the element and its children again, so it must run whenever the widget changes. An id
// without an entry throws.
void UIController::LoadImage(int buttonId) {
  UIControllerObject& entry = Entry(buttonId);
  entry.image = entry.element ? entry.element->GetComponentInChildren<engine::Image>(true) : nullptr;
}

int UIController::GetScale(int id) const {
  if (!ValidScale(id)) {
    throw std::out_of_range("the touch-button layout has no size " + std::to_string(id) + " (it has " +
                            std::to_string(scaleGradation.size()) + ")");
  }
  return scaleGradation[static_cast<std::size_t>(id)];
}

void UIController::SetUnsaved(bool unsaved) {
  haveNotSavedChanges_ = unsaved;
  // Unsaved changes turn the header green (0, 1, 0); a saved layout shows it white (1, 1, 1).
  const float other = unsaved ? 0.0f : 1.0f;
  if (saveButtonsHeader) saveButtonsHeader->SetColor({other, 1.0f, other, 1.0f});
}

// The last step but one: index 3 of five. With one step or none, the result is held at 0.
int UIController::DefaultTransparency() const { return std::max(0, static_cast<int>(transparentGradation.size()) - 2); }

UIControllerObject& UIController::Entry(int buttonId) {
  if (buttonId < 0 || buttonId >= static_cast<int>(buttons.size())) {
    throw std::out_of_range("the touch-button layout has no button " + std::to_string(buttonId) + " (it has " +
                            std::to_string(buttons.size()) + ")");
  }
  return buttons[static_cast<std::size_t>(buttonId)];
}

// Moves a widget to its entry's pose, giving it a RectTransform if it has none. The size is set
// only for a valid index, so GetScale cannot throw here. Buttons are square.
void UIController::Place(UIControllerObject& entry) const {
  if (!entry.element) return;
  auto* rect = entry.element->GetComponent<engine::RectTransform>();
  if (rect == nullptr) rect = &entry.element->AddComponent<engine::RectTransform>();
  rect->SetAnchoredPosition({entry.currentPose.x, entry.currentPose.y});
  if (ValidScale(entry.currentScale)) {
    const auto side = static_cast<float>(GetScale(entry.currentScale));
    rect->SetSizeDelta({side, side});
  }
}

bool UIController::ValidScale(int index) const { return index >= 0 && index < static_cast<int>(scaleGradation.size()); }

// The parts are joined without a separator: tag "a", button "Fire" and "x" give "aFirex". Renaming
// a button or a tag therefore loses sight of the values stored under the old key.
std::string UIController::KeyOf(const UIControllerObject& entry, const char* what) const {
  return currentGameTag + entry.name + what;
}

}  // namespace tavro::game
