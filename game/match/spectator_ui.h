#pragma once

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class GameObject;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// The spectator panel: the watched player's name and, in modes that allow
// switching, the next and previous buttons. The panel is its own object.
class SpectatorUI : public engine::Component {
 public:
  engine::Handle<engine::Text> nowSpectateName;
  engine::Handle<engine::Button> spectateNext;
  engine::Handle<engine::Button> spectatePrevious;

  // Builds the panel with its widgets (registered by field name) under parent,
  // hidden.
  static SpectatorUI& Create(engine::Device& device, engine::GameObject* parent);

  void Show();
  void Hide();
  [[nodiscard]] bool IsShown() const;
  void SetChangeButtonsVisible(bool visible);
};

}  // namespace tavro::game
