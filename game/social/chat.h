#pragma once

#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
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

class ChatListObject;
class Dialog;
class DialogHeader;
class Message;

// The launcher's messages window: the dialog list with unread counts, the
// open dialog's messages by day with the unread marker, composing text and
// stickers, the personal-message popup and the dialog settings.
class Chat : public engine::Component {
 public:
  static constexpr float kUnreadMarkerSeconds = 10.0f;
  static constexpr float kScrollSeconds = 0.5f;
  static constexpr float kStickerSize = 190.0f;

  engine::Handle<engine::InputField> message;
  engine::Handle<engine::InputField> messageReciever;
  engine::Handle<engine::InputField> personalMessage;
  engine::Handle<engine::Text> messageOutput;
  engine::Handle<engine::Text> personalMessageReciever;
  engine::Handle<engine::Text> newMessagesCount;
  engine::Handle<engine::Text> dialogCurrent;
  engine::Handle<engine::Image> dialogStatus;
  engine::Handle<engine::GameObject> personalMessagePanel;
  engine::Handle<engine::GameObject> stickersPanel;
  engine::Handle<engine::GameObject> dialogSettingsPanel;
  engine::Handle<engine::GameObject> newMessagesPanel;
  engine::Handle<engine::GameObject> newMessagesButton;
  engine::Handle<engine::GameObject> noNewMessagesButton;
  engine::Handle<engine::GameObject> emptyDialogPanel;
  engine::Handle<engine::GameObject> dialogCloseFader;
  engine::Handle<engine::GameObject> loadOldMessages;
  engine::Handle<engine::GameObject> content;
  engine::Handle<engine::GameObject> dialogHandlerRoot;

  std::string user1Sprite = "user1";
  std::string user2Sprite = "user2";
  std::string user1ChatBarSprite = "chatBar1";
  std::string user2ChatBarSprite = "chatBar2";
  glm::vec4 user1ImageColor{0.93f, 0.93f, 0.95f, 1.0f};
  glm::vec4 user2ImageColor{0.36f, 0.62f, 0.98f, 1.0f};
  glm::vec4 user1TextColor{0.4f, 0.4f, 0.45f, 1.0f};
  glm::vec4 user2TextColor{0.9f, 0.95f, 1.0f, 1.0f};
  glm::vec4 textColor{0.1f, 0.1f, 0.12f, 1.0f};
  std::string chatFont = "Roboto";
  int fontSize = 28;
  float hightM = 20, wiedhgM = 40, hightT = 20, wiedhgT = 40, timeOfset = 24, minimalWidth = 60;
  float listWidth = 720, paddingLeft = 10, paddingRight = 10;
  std::vector<std::string> stickers;
  std::string chatAppId;

  // Run-time state.
  std::string lastUser;
  Dialog* currentDialog = nullptr;
  engine::Handle<DialogHeader> currentDialogHeader;
  int currentDialogId = -1;
  std::vector<engine::Handle<engine::Text>> dialogDate;
  std::vector<engine::Handle<DialogHeader>> dialogHeaders;
  std::vector<engine::Handle<ChatListObject>> chatListObjects;
  std::string pmReciever;
  float scrollPosition = 0;  // 0 is the bottom of the message list

  // The window under `parent`, its widgets registered by field name.
  static Chat& Create(engine::Device& device, engine::GameObject& parent);

  void LoadDialogsList();
  void AddDialogHeader(Dialog& dialog);
  void OpenDialog(int id);
  void LoadOldMessages();
  void OnGetPrivateMessage(const Message& m, const std::string& channel);
  void UpdateNewMessagesCount();

  void SendPrivateMessage();
  void SendSticker(int n);
  void OpenPMPanel(const std::string& name);
  void SendPM();
  void ClosePMPanel();
  void StickerButton();
  void DialogSettings();
  void DialogCloseFader();
  void ClearDialog();
  void DeleteDialog();
  void SetFavoriteDialog();
  void CloseMessagesPanel();

 private:
  void OnEnable() override;
  void OnDisable() override;

  void DrawDialogMessages();
  void AddDaySeparator(const std::string& text);
  void ShowMessage(const Message& m, bool animate);
  void ScrollToBottom(bool animate);
  void UpdateAllHeaders();
  void HighlightCurrentRow(int id);
  void TogglePanel(const engine::Handle<engine::GameObject>& panel, const engine::Handle<engine::GameObject>& other);
  std::vector<DialogHeader*> ShownHeaders() const;

  std::vector<engine::Subscription> messengerEvents_;
  std::vector<engine::Subscription> buttons_;
};

}  // namespace tavro::game
