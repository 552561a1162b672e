#pragma once

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
class Image;
class RectTransform;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// One message bubble of the chat window: the sender's picture, the bar with
// the text (an outer text that sizes the bubble and the inner one shown) or
// a sticker, and the time.
class ChatListObject : public engine::Component {
 public:
  engine::Handle<engine::RectTransform> avatar;
  engine::Handle<engine::Text> parentText;
  engine::Handle<engine::Text> childText;
  engine::Handle<engine::Text> time;
  engine::Handle<engine::Image> chatbarImage;
  engine::Handle<engine::Image> userImage;
  engine::Handle<engine::Image> sticker;

  // Whether the bubble lays itself out as a sticker (its layout element on).
  bool layoutElementEnabled = false;

  // A bubble under `parent` with its widgets registered by field name.
  static ChatListObject& Create(engine::Device& device, engine::GameObject& parent);
};

}  // namespace tavro::game
