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

// The pop-up of a friend request received in a match: who asks, how many
// requests wait, and the accept, decline and close buttons.
class FriendshipUI : public engine::Component, public UIPanel {
 public:
  engine::Handle<engine::Text> friendRequestCount;
  engine::Handle<engine::Text> friendRequestNameInfo;
  engine::Handle<engine::Button> accept;
  engine::Handle<engine::Button> decline;
  engine::Handle<engine::Button> close;

  // Builds the pop-up with its widgets (registered by field name) under parent, hidden.
  static FriendshipUI& Create(engine::Device& device, engine::GameObject* parent);
};

}  // namespace tavro::game
