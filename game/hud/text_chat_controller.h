#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
class InputField;
}  // namespace tavro::engine

namespace tavro::game {

// The in-match chat window: the input the player types into and the lines
// on screen, each shown 8 s, newest on top. Short and long texts use lines
// of their own size, each kind with its own pool of hidden lines.
class TextChatController : public engine::Component {
 public:
  static constexpr float kLineSeconds = 8.0f;
  // Texts of fewer characters than this take a short line.
  static constexpr std::size_t kLongLineCharacters = 25;

  // The text the local player sent; the match controller relays it.
  engine::Event<const std::string&> OnSendChat;
  engine::Handle<engine::GameObject> chatParent;
  engine::Handle<engine::InputField> chatInput;
  bool canChat = true;
  std::vector<engine::Handle<engine::GameObject>> chatPoolLittle;
  std::vector<engine::Handle<engine::GameObject>> chatPoolBig;
  std::vector<engine::Handle<engine::GameObject>> chatLabelsLittle;
  std::vector<engine::Handle<engine::GameObject>> chatLabelsBig;

  // Sends what the input holds when the player submits it.
  void Init();
  // Hands every sent text to the match controller's chat relay.
  void RelayToMatch();
  void SubmitChat(const std::string& text);
  void CreateNewChatLine(const std::string& senderName, const std::string& text, const std::string& color);

  // Builds the chat window (registered by field name) under parent.
  static TextChatController& Create(engine::Device& device, engine::GameObject* parent);
  // A chat line as chatElementLittle or chatElementBig describes it: an
  // object whose first child text shows the line, inactive at the origin.
  static engine::GameObject& CreateChatElement(engine::Device& device, bool big);

 private:
  engine::GameObject* TakeLine(bool big);
  void RetireLine(const engine::Handle<engine::GameObject>& line, bool big);

  engine::Subscription submit_;
  engine::Subscription relay_;
};

}  // namespace tavro::game
