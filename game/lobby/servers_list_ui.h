#pragma once

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class Image;
class InputField;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// The widgets of the room list screen: the list, the chosen room's details,
// the create-server button and the password panel.
class ServersListUI : public engine::Component {
 public:
  engine::Handle<engine::Text> serverName;
  engine::Handle<engine::Text> serverMap;
  engine::Handle<engine::Text> serverPlayers;
  engine::Handle<engine::Text> serverPing;
  engine::Handle<engine::Text> serverMode;
  engine::Handle<engine::Text> serverDuration;
  engine::Handle<engine::Image> serverMapPreview;
  engine::Handle<engine::Image> serverLanguage;
  engine::Handle<engine::Button> serverConnect;
  engine::Handle<engine::GameObject> serverRoot;
  engine::Handle<engine::Image> refreshIcon;
  engine::Handle<engine::Button> updateServerListButton;
  engine::Handle<engine::GameObject> serverListPanel;
  engine::Handle<engine::GameObject> serverListEmpty;
  engine::Handle<engine::GameObject> serverListInfo;
  engine::Handle<engine::GameObject> serverListInfoEmpty;
  engine::Handle<engine::GameObject> serverListHeader;
  engine::Handle<engine::Image> createServerButtonImage;
  engine::Handle<engine::Text> createServerButtonText;
  engine::Handle<engine::Text> createServerButtonSubText;
  engine::Handle<engine::InputField> serverPasswordInput;
  engine::Handle<engine::GameObject> serverPasswordPanel;
  engine::Handle<engine::GameObject> serverPasswordError;
  engine::Handle<engine::Button> serverPasswordConfirmButton;

  // Builds the screen on `object`, its widgets registered by field name; the
  // room list panel and the password panel start hidden.
  static ServersListUI& Create(engine::Device& device, engine::GameObject& object);
};

}  // namespace tavro::game
