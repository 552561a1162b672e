#include "game/social/chat_list_object.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

ChatListObject& ChatListObject::Create(engine::Device& device, engine::GameObject& parent) {
  engine::GameObject& object = device.CreateObject("ChatListObject", &parent);
  auto& bubble = object.AddComponent<ChatListObject>();
  auto& widgets = engine::WidgetRegistry::On(object);
  engine::GameObject& avatarObject = widgets.AddObject("avatar");
  bubble.avatar = avatarObject.AddComponent<engine::RectTransform>();
  bubble.userImage = widgets.Add<engine::Image>("userImage", &avatarObject);
  engine::Image& bar = widgets.Add<engine::Image>("chatbarImage");
  bar.gameObject().AddComponent<engine::RectTransform>();
  bubble.chatbarImage = bar;
  bubble.parentText = widgets.Add<engine::Text>("parentText", &bar.gameObject());
  bubble.childText = widgets.Add<engine::Text>("childText", &bar.gameObject());
  bubble.sticker = widgets.Add<engine::Image>("sticker", &bar.gameObject());
  bubble.time = widgets.Add<engine::Text>("time", &bar.gameObject());
  return bubble;
}

}  // namespace tavro::game
