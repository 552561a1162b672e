#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class Image;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

class Dialog;

// One row of the dialog list: the other player's name and picture, the last
// message with its time, the favourite star and the unread count. Tapping
// the row opens its dialog in the chat window.
class DialogHeader : public engine::Component {
 public:
  engine::Handle<engine::Image> avatar;
  engine::Handle<engine::Image> background;
  engine::Handle<engine::Image> icon;
  engine::Handle<engine::Text> dialogName;
  engine::Handle<engine::Text> lastMessage;
  engine::Handle<engine::GameObject> favorite;
  engine::Handle<engine::Text> timeCount;
  engine::Handle<engine::GameObject> newMessagesCountPanel;
  engine::Handle<engine::Text> newMessagesCount;
  engine::Handle<engine::Button> openButton;

  Dialog* dialog = nullptr;  // the messenger's; reset by the window before the dialog goes
  int id = 0;
  std::string iconURL;

  // A row under `parent`, its widgets registered by field name.
  static DialogHeader& Create(engine::Device& device, engine::GameObject& parent);

  void Setup(int newId, Dialog& newDialog);
  void UpdateData();
  void OpenProfile();
  void OpenDialog();
  static std::string Cut(const std::string& text) { return text; }

 private:
  void OnEnable() override;

  engine::Subscription pressed_;
};

}  // namespace tavro::game
