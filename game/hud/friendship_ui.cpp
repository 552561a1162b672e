/*
 * Assembles the friend-request pop-up as one object that carries both the component and its named
 * widgets, and returns it hidden, so whoever fills in the texts must also show it.
 */
#include "game/hud/friendship_ui.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

FriendshipUI& FriendshipUI::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& panel = device.CreateObject("friendshipUI", parent);
  // The component sits on the panel itself, so the returned reference is good only while that
  // object lives.
  auto& ui = panel.AddComponent<FriendshipUI>();
  ui.root = &panel;
  auto& widgets = engine::WidgetRegistry::On(panel);
  widgets.Register("friendshipUI", panel);
  ui.friendRequestCount = &widgets.Add<engine::Text>("friendRequestCount");
  ui.friendRequestNameInfo = &widgets.Add<engine::Text>("friendRequestNameInfo");
  ui.accept = &widgets.Add<engine::Button>("accept");
  ui.decline = &widgets.Add<engine::Button>("decline");
  ui.close = &widgets.Add<engine::Button>("close");
  panel.SetActive(false);
  return ui;
}

}  // namespace tavro::game
