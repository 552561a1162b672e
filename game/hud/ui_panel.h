#pragma once

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"

namespace tavro::game {

// Base of every in-match panel: a widget group switched on and off as one.
class UIPanel : public engine::Component {
 public:
  engine::Handle<engine::GameObject> root;

  virtual void Show() {
    if (root) root->SetActive(true);
  }
  virtual void Hide() {
    if (root) root->SetActive(false);
  }
  [[nodiscard]] bool IsShown() const { return root && root->activeSelf(); }
};

}  // namespace tavro::game
