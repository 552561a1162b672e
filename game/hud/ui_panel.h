#pragma once

#include "platform/engine/handle.h"

namespace tavro::engine {
class GameObject;
}

namespace tavro::game {

// Base of every in-match panel: the widget group that is switched on and off.
class UIPanel {
 public:
  virtual ~UIPanel() = default;

  engine::Handle<engine::GameObject> root;

  virtual void Show();
  virtual void Hide();
  [[nodiscard]] bool IsShown() const;
};

}  // namespace tavro::game
