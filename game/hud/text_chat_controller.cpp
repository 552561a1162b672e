/*
 * Takes chat in both directions. Typed text goes from the input field through SubmitChat to the
 * OnSendChat event, and from there to the game controller; sending alone puts no line on screen.
 * CreateNewChatLine shows a line, and a timer later moves it from its list of shown lines to a
 * pool for reuse. Both Init and RelayToMatch must have been called for typed text to reach the
 * match.
 */
#include "game/hud/text_chat_controller.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "game/account/utf8.h"
#include "game/match/game_controller.h"
#include "game/match/match_event_log.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

void TextChatController::Init() {
  // chatInput must be set before this call, or submitted text goes nowhere.
  if (!chatInput) return;
  submit_ = chatInput->onSubmit.Subscribe([this](const std::string& text) { SubmitChat(text); });
}

void TextChatController::RelayToMatch() {
  // The controller joins the scene after its panels, so it is looked up
  // when a line goes out.
  relay_ = OnSendChat.Subscribe([](const std::string& text) {
    if (auto* controller = GameController::Instance()) controller->SendChat(text);
  });
}

void TextChatController::SubmitChat(const std::string& text) {
  if (text.empty()) return;
  // Raised after clearing, so a listener never sees the old text in the field.
  const std::string sent = text;
  // The copy above is needed because text may refer to the field's own string, which this call
  // empties.
  if (chatInput) chatInput->SetTextWithoutNotify("");
  OnSendChat.Raise(sent);
}

// Takes a hidden line of the wanted kind, dropping handles of destroyed ones, and builds a new one
// only when that pool is used up. A line keeps the font size it was built with, so the two pools
// must not mix.
engine::GameObject* TextChatController::TakeLine(bool big) {
  auto& pool = big ? chatPoolBig : chatPoolLittle;
  while (!pool.empty()) {
    engine::Handle<engine::GameObject> pooled = pool.front();
    pool.erase(pool.begin());
    if (pooled) {
      pooled->SetActive(true);
      return pooled.Get();
    }
  }
  if (!chatParent) return nullptr;
  engine::GameObject& line = CreateChatElement(device(), big);
  line.SetActive(true);
  line.SetParent(chatParent.Get(), big);
  line.transform().SetLocalScale(glm::vec3(1.0f));
  return &line;
}

void TextChatController::CreateNewChatLine(const std::string& senderName, const std::string& text,
                                           const std::string& color) {
  // With chat off the line is dropped altogether: it is neither shown nor logged.
  if (!canChat) return;
  // The length is counted in characters, not bytes, and without the sender's name. A text of 24
  // two-byte letters is 48 bytes long and still takes a short line; the 25th letter makes it a
  // long one.
  const bool big = CharacterCount(text) >= kLongLineCharacters;
  engine::GameObject* line = TakeLine(big);
  if (line == nullptr) return;
  engine::Handle<engine::GameObject> handle(line);
  (big ? chatLabelsBig : chatLabelsLittle).push_back(handle);
  engine::Handle<TextChatController> self(this);
  // The kind travels with the handle, so the line goes back to the list and pool it came from.
  device().Delay(kLineSeconds, [self, handle, big] {
    if (self) self->RetireLine(handle, big);
  });
  line->SetAsFirstSibling();
  line->SetName("Chat_" + fmt::format("{}", static_cast<float>(device().clock().time())));
  if (auto* label = line->GetComponentInChildren<engine::Text>(true)) {
    // The colour goes into the tag as given, so the caller must pass it in a form the tag accepts.
    label->SetText("<size=47><b><color=" + color + ">" + senderName + "</color></b></size> : " + text);
  }
  LogMatchEvent("chat", {{"name", senderName}, {"text", text}, {"colour", color}, {"long", big}});
}

// Must be told the same kind as TakeLine was; otherwise the line would stay listed as shown and
// land in the wrong pool.
void TextChatController::RetireLine(const engine::Handle<engine::GameObject>& line, bool big) {
  if (!line) return;
  line->SetActive(false);
  std::erase(big ? chatLabelsBig : chatLabelsLittle, line);
  (big ? chatPoolBig : chatPoolLittle).push_back(line);
}

// Only builds and registers the widgets. The caller still has to connect them with Init and
// RelayToMatch.
TextChatController& TextChatController::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& window = device.CreateObject("textChat", parent);
  auto& chat = window.AddComponent<TextChatController>();
  chat.chatParent = &device.CreateObject("chatParent", &window);
  chat.chatInput = &device.CreateObject("chatInput", &window).AddComponent<engine::InputField>();
  auto& widgets = engine::WidgetRegistry::On(window);
  widgets.Register("chatParent", chat.chatParent);
  widgets.Register("chatInput", chat.chatInput);
  return chat;
}

engine::GameObject& TextChatController::CreateChatElement(engine::Device& device, bool big) {
  engine::GameObject& line = device.CreateObject(big ? "chatElementBig" : "chatElementLittle");
  device.CreateObject("text", &line).AddComponent<engine::Text>().SetFontSize(big ? 26 : 30);
  line.SetActive(false);
  return line;
}

}  // namespace tavro::game
