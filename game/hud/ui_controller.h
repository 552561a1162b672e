#pragma once

#include <string>
#include <vector>

#include "game/hud/ui_controller_object.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class GameObject;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// The layout of the touch buttons for one game mode: where each button sits,
// how large it is and how transparent all of them are, stored per account
// under the mode's tag T and each button's name N (T+N+"scale", T+N+"x",
// T+N+"y", T+"transparency"). Changes live in memory until SaveUI.
class UIController : public engine::Component {
 public:
  // Declared for listeners; nothing raises it.
  engine::Event<> OnChanged;

  std::vector<int> scaleGradation;
  std::vector<float> transparentGradation;
  std::vector<UIControllerObject> buttons;
  engine::Handle<engine::Text> saveButtonsHeader;
  std::string currentGameTag;
  int currentTransparency = 0;

  [[nodiscard]] bool HaveNotSavedChanges() const { return haveNotSavedChanges_; }

  void SetUI(std::string tag);
  void LoadUI();
  void SaveUI();
  void ResetUI();
  // Entry buttonId takes the element (a live button that became active).
  void AddButtonElement(int buttonId, engine::GameObject& element);
  // Only the listed entries stay active; ids without an entry are skipped.
  void SetActiveButtons(const std::vector<int>& buttonsToActivate);
  // The next size of a resizable entry, wrapping after the last.
  void ChangeElementScale(int elementId);
  // The next transparency, wrapping after the last.
  void ChangeTransparency();
  void SetTransparency();
  void LoadButtonsImages();
  void LoadImage(int buttonId);
  // The square side of size index id.
  [[nodiscard]] int GetScale(int id) const;
  void SetUnsaved(bool unsaved);

  // The transparency index a mode without a stored layout starts with.
  [[nodiscard]] int DefaultTransparency() const;

 private:
  UIControllerObject& Entry(int buttonId);
  void Place(UIControllerObject& entry) const;
  [[nodiscard]] bool ValidScale(int index) const;
  [[nodiscard]] std::string KeyOf(const UIControllerObject& entry, const char* what) const;

  bool haveNotSavedChanges_ = false;
};

}  // namespace tavro::game
