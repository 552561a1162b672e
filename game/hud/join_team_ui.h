#pragma once

#include "game/hud/ui_panel.h"
#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// The offer to a player who arrives during a round: join the team or watch.
class JoinTeamUI : public engine::Component, public UIPanel {
 public:
  engine::Handle<engine::Text> joinTeamText;
  engine::Handle<engine::Button> joinTeamButton;
  engine::Handle<engine::Button> joinSpectatorButton;

  // Builds the panel with its widgets (registered by field name) under parent, hidden.
  static JoinTeamUI& Create(engine::Device& device, engine::GameObject* parent);
};

}  // namespace tavro::game
