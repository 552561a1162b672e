/*
 * Runs the messenger window: the rows of conversations, the bubbles of the open one, and panels
 * for stickers, settings and a message to a named player. Create builds the widgets and wires the
 * buttons; the Messenger holds the dialogs, and its events reach the window only while the
 * component is enabled. Opening a dialog hides the pooled bubbles and date lines and draws the
 * history again, with sibling order deciding what stands above what. currentDialog points into the
 * Messenger's list, so it is cleared when the rows are reloaded and before its dialog is deleted.
 */
#include "game/social/chat.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "game/account/backend.h"
#include "game/account/utf8.h"
#include "game/lobby/launcher_palette.h"
#include "game/match/translate_key.h"
#include "game/social/chat_list_object.h"
#include "game/social/dialog.h"
#include "game/social/dialog_header.h"
#include "game/social/messenger.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/routine.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

namespace {

// Sizes both the sprite names and the buttons, so button i sends the number under which
// stickers[i] is looked up.
constexpr int kStickerCount = 16;
constexpr int kMessageCharacters = 999;  // one more is the type character

// Takes a handle rather than a reference, because the marker may be destroyed during the wait.
engine::Routine HideAfter(engine::Handle<engine::GameObject> marker, float seconds) {
  co_await engine::WaitForSeconds{seconds};
  if (marker) marker->SetActive(false);
}

// Moves scrollPosition to 0 in a straight line: from 100 over 0.5 s, it stands at 60 after 0.2 s.
// The clamp keeps a long last frame from passing 0, and a duration of 0 skips the loop and its
// division.
engine::Routine Scroll(Chat& chat, float seconds) {
  const float from = chat.scrollPosition;
  float elapsed = 0;
  while (elapsed < seconds) {
    co_await engine::NextFrame{};
    elapsed += chat.device().clock().deltaTime();
    chat.scrollPosition = from * std::max(0.0f, 1.0f - elapsed / seconds);
  }
  chat.scrollPosition = 0;
}

// Laid-out size of a text bubble: a simple line model of the font size.
glm::vec2 TextSize(const std::string& text, int fontSize, float maxWidth) {
  // Each character counts as 0.55 of the font size. At size 20 and a width of 300, 100 characters
  // make 1100 units, hence 4 lines and a size of 300 by 96; an empty text still gets the height of
  // one line.
  const float glyph = static_cast<float>(fontSize) * 0.55f;
  const float line = glyph * static_cast<float>(CharacterCount(text));
  const float lines = std::max(1.0f, std::ceil(line / maxWidth));
  return {std::min(line, maxWidth), lines * static_cast<float>(fontSize) * 1.2f};
}

// The place in `pool` of its first hidden object; when every one is shown, of
// a new one from `makeOne`, appended, with the pool registered again as `field`.
template <typename T, typename MakeOne>
std::size_t ReuseHiddenOrAddToPool(std::vector<engine::Handle<T>>& pool, engine::GameObject& owner, const char* field,
                                   MakeOne makeOne) {
  // Dead handles are passed over but keep their place, so the indexes of the others do not shift.
  // The caller has to show the object it gets, or the next call returns the same one.
  for (std::size_t i = 0; i < pool.size(); ++i) {
    if (pool[i] && !pool[i]->gameObject().activeSelf()) return i;
  }
  pool.emplace_back(&makeOne());
  engine::WidgetRegistry::On(owner).RegisterArray(field, pool);
  return pool.size() - 1;
}

}  // namespace

Chat& Chat::Create(engine::Device& device, engine::GameObject& parent) {
  engine::GameObject& object = device.CreateObject("Messages", &parent);
  auto& chat = object.AddComponent<Chat>();
  auto& widgets = engine::WidgetRegistry::On(object);
  for (int i = 0; i < kStickerCount; ++i) chat.stickers.push_back(fmt::format("sticker{}", i));

  chat.dialogHandlerRoot = widgets.AddObject("dialogHandlerRoot");
  chat.newMessagesButton = widgets.AddObject("newMessagesButton");
  chat.newMessagesCount = widgets.Add<engine::Text>("newMessagesCount", &*chat.newMessagesButton);
  chat.noNewMessagesButton = widgets.AddObject("noNewMessagesButton");
  chat.dialogCurrent = widgets.Add<engine::Text>("dialogCurrent");
  chat.dialogStatus = widgets.Add<engine::Image>("dialogStatus");
  chat.messageOutput = widgets.Add<engine::Text>("messageOutput");
  chat.content = widgets.AddObject("content");
  chat.loadOldMessages = widgets.AddObject("loadOldMessages", &*chat.content);
  chat.newMessagesPanel = widgets.AddObject("newMessagesPanel", &*chat.content);
  chat.emptyDialogPanel = widgets.AddObject("emptyDialogPanel");
  chat.message = widgets.Add<engine::InputField>("message");
  chat.message->SetCharacterLimit(kMessageCharacters);
  chat.messageReciever = widgets.Add<engine::InputField>("messageReciever");
  chat.dialogCloseFader = widgets.AddObject("dialogCloseFader");
  chat.stickersPanel = widgets.AddObject("stickersPanel");
  chat.dialogSettingsPanel = widgets.AddObject("dialogSettingsPanel");
  chat.personalMessagePanel = widgets.AddObject("personalMessagePanel");
  chat.personalMessageReciever = widgets.Add<engine::Text>("personalMessageReciever", &*chat.personalMessagePanel);
  chat.personalMessage = widgets.Add<engine::InputField>("personalMessage", &*chat.personalMessagePanel);
  chat.personalMessage->SetCharacterLimit(kMessageCharacters);

  // Keeps each subscription in buttons_, beside the chat that its handler refers to.
  auto button = [&](const char* field, engine::GameObject* under, auto action) {
    chat.buttons_.push_back(widgets.Add<engine::Button>(field, under).onClick.Subscribe(action));
  };
  button("loadOldMessagesButton", &*chat.loadOldMessages, [&chat] { chat.LoadOldMessages(); });
  button("sendMessageButton", nullptr, [&chat] { chat.SendPrivateMessage(); });
  button("stickerButton", nullptr, [&chat] { chat.StickerButton(); });
  button("dialogSettingsButton", nullptr, [&chat] { chat.DialogSettings(); });
  button("dialogCloseFaderButton", &*chat.dialogCloseFader, [&chat] { chat.DialogCloseFader(); });
  button("clearDialogButton", &*chat.dialogSettingsPanel, [&chat] { chat.ClearDialog(); });
  button("deleteDialogButton", &*chat.dialogSettingsPanel, [&chat] { chat.DeleteDialog(); });
  button("favoriteDialogButton", &*chat.dialogSettingsPanel, [&chat] { chat.SetFavoriteDialog(); });
  button("sendPMButton", &*chat.personalMessagePanel, [&chat] { chat.SendPM(); });
  button("closePMButton", &*chat.personalMessagePanel, [&chat] { chat.ClosePMPanel(); });
  button("closeMessagesButton", nullptr, [&chat] { chat.CloseMessagesPanel(); });
  std::vector<engine::Button*> stickerButtons;
  for (int i = 0; i < kStickerCount; ++i) {
    auto& sticker =
        device.CreateObject(fmt::format("sticker{}", i), &*chat.stickersPanel).AddComponent<engine::Button>();
    chat.buttons_.push_back(sticker.onClick.Subscribe([&chat, i] { chat.SendSticker(i); }));
    stickerButtons.push_back(&sticker);
  }
  widgets.RegisterArray("stickerButtons", stickerButtons);

  // Hidden before the list is loaded, since loading it decides anew whether newMessagesButton
  // shows.
  for (const auto& panel : {chat.loadOldMessages, chat.newMessagesPanel, chat.newMessagesButton, chat.dialogCloseFader,
                            chat.stickersPanel, chat.dialogSettingsPanel, chat.personalMessagePanel}) {
    panel->SetActive(false);
  }
  // OnEnable skips the list while content is missing, so the first fill happens here, with the
  // widgets in place.
  chat.LoadDialogsList();
  return chat;
}

void Chat::OnEnable() {
  Messenger& messenger = Messenger::Of(device());
  messengerEvents_.push_back(messenger.OnGetPrivateMessage.Subscribe(
      [this](const Message& m, const std::string& channel) { OnGetPrivateMessage(m, channel); }));
  messengerEvents_.push_back(messenger.OnDialogsLoaded.Subscribe([this] { LoadDialogsList(); }));
  messengerEvents_.push_back(messenger.OnNewDialogCreated.Subscribe([this](Dialog& d) { AddDialogHeader(d); }));
  // What changed while the window was closed shows at once (once it is built).
  if (content) LoadDialogsList();
}

// Dropping the subscriptions keeps the next OnEnable from handling each event twice; what is
// missed meanwhile is made up by its reload.
void Chat::OnDisable() { messengerEvents_.clear(); }

// Rows come in pool order, which differs from the order on screen once a new message has moved a
// row to the top.
std::vector<DialogHeader*> Chat::ShownHeaders() const {
  std::vector<DialogHeader*> shown;
  for (const auto& row : dialogHeaders) {
    if (row && row->gameObject().activeSelf()) shown.push_back(row.Get());
  }
  return shown;
}

// Hides every row before adding any, so the pool fills from its start again and, with no dead
// handles in it, row i stands for dialog i. No dialog is open afterwards, so sending, clearing and
// deleting do nothing until OpenDialog picks one.
void Chat::LoadDialogsList() {
  for (const auto& row : dialogHeaders) {
    if (!row) continue;
    // The dialog may already be gone from the Messenger, so a pooled row must not keep pointing at
    // it.
    row->dialog = nullptr;
    row->gameObject().SetActive(false);
  }
  currentDialog = nullptr;
  currentDialogHeader = nullptr;
  for (const auto& dialog : Messenger::Of(device()).dialogs) AddDialogHeader(*dialog);
  UpdateNewMessagesCount();
}

void Chat::AddDialogHeader(Dialog& dialog) {
  // The place in the pool becomes the row's number, the one HighlightCurrentRow uses to find it.
  const std::size_t id = ReuseHiddenOrAddToPool(dialogHeaders, gameObject(), "dialogHeaders", [&]() -> DialogHeader& {
    return DialogHeader::Create(device(), *dialogHandlerRoot);
  });
  DialogHeader* row = dialogHeaders[id].Get();
  row->gameObject().SetActive(true);
  row->gameObject().SetAsLastSibling();
  row->Setup(static_cast<int>(id), dialog);
}

// Draws a dialog from nothing, by its place in the Messenger's list. Old date lines and bubbles
// are hidden first, which also returns them to their pools for the new drawing.
void Chat::OpenDialog(int id) {
  for (const auto& separator : dialogDate) {
    if (separator) separator->gameObject().SetActive(false);
  }
  for (const auto& bubble : chatListObjects) {
    if (bubble) bubble->gameObject().SetActive(false);
  }
  // Forgets the last side, so the first bubble shows its avatar.
  lastUser.clear();
  stickersPanel->SetActive(false);
  dialogSettingsPanel->SetActive(false);
  dialogCloseFader->SetActive(false);
  const auto& dialogs = Messenger::Of(device()).dialogs;
  // Also reached with id 0 when the last dialog has just been deleted: the list is empty and only
  // the empty panel shows.
  if (id < 0 || static_cast<std::size_t>(id) >= dialogs.size()) {
    currentDialog = nullptr;
    emptyDialogPanel->SetActive(true);
    return;
  }
  currentDialog = dialogs[static_cast<std::size_t>(id)].get();
  emptyDialogPanel->SetActive(currentDialog->history.empty());
  currentDialogId = id;
  // Has to come before the drawing, because ShowMessage takes the other player's picture from the
  // current row and DrawDialogMessages refreshes that row.
  HighlightCurrentRow(id);
  dialogCurrent->SetText(currentDialog->memberName);
  DrawDialogMessages();
}

void Chat::HighlightCurrentRow(int id) {
  // The old row loses its colour first, so choosing the same row again still leaves it selected.
  if (currentDialogHeader) currentDialogHeader->background->SetColor(LauncherPalette::deselectedMenuColor);
  if (id >= 0 && static_cast<std::size_t>(id) < dialogHeaders.size() && dialogHeaders[static_cast<std::size_t>(id)]) {
    currentDialogHeader = dialogHeaders[static_cast<std::size_t>(id)];
    currentDialogHeader->background->SetColor(LauncherPalette::selectedMenuColor);
  }
}

// Needs an open dialog and hidden bubbles, as OpenDialog leaves them. The unread position is read
// before the counter is reset at the end; otherwise the marker would have no place to go.
void Chat::DrawDialogMessages() {
  // A timer left from an earlier drawing would hide the new marker too soon.
  StopRoutine("ReadNewMessagesTimer");
  const auto firstUnread = currentDialog->FirstUnreadMessage();
  if (!firstUnread) newMessagesPanel->SetActive(false);
  const auto& history = currentDialog->history;
  for (std::size_t block = 0; block < history.size(); ++block) {
    // A block without messages gets no date line.
    if (history[block].messages.empty()) continue;
    AddDaySeparator(TranslateKey(device(), history[block].GetHeaderDate()));
    for (std::size_t i = 0; i < history[block].messages.size(); ++i) {
      // Holds for one message at most, and for none when nothing is unread, as an empty optional
      // equals no pair. The marker is moved last just before that message's bubble is, so it ends
      // up directly above it.
      if (firstUnread == std::pair{block, i}) {
        newMessagesPanel->SetActive(true);
        newMessagesPanel->SetAsLastSibling();
        StartRoutine("ReadNewMessagesTimer", HideAfter(newMessagesPanel, kUnreadMarkerSeconds));
      }
      ShowMessage(history[block].messages[i], false);
    }
  }
  loadOldMessages->SetActive(currentDialog->HaveHistoryToLoad());
  // The drawing has moved the other elements to the end, and the button for older messages belongs
  // above them.
  if (loadOldMessages->activeSelf()) loadOldMessages->SetAsFirstSibling();
  // The reset comes before the total and the row are refreshed, so both already leave out what was
  // just drawn.
  currentDialog->ResetNewMesages();
  UpdateNewMessagesCount();
  if (currentDialogHeader) currentDialogHeader->UpdateData();
}

void Chat::LoadOldMessages() {
  if (currentDialog == nullptr) return;
  // Older messages belong above those shown while bubbles are added at the bottom, so the whole
  // dialog is drawn again.
  currentDialog->LoadOneHistory();
  OpenDialog(currentDialogId);
}

void Chat::AddDaySeparator(const std::string& text) {
  const std::size_t place = ReuseHiddenOrAddToPool(dialogDate, gameObject(), "dialogDate", [&]() -> engine::Text& {
    return device().CreateObject("messagesDate", &*content).AddComponent<engine::Text>();
  });
  engine::Text* separator = dialogDate[place].Get();
  separator->SetText(text);
  separator->gameObject().SetActive(true);
  // A reused line still has its old place among the siblings; moving it last puts it below what is
  // drawn so far.
  separator->gameObject().SetAsLastSibling();
}

// Fills one pooled bubble and puts it at the bottom. The size is worked out first, from the text
// or the fixed sticker square, and then the bar, avatar and colours are set for the side the
// message belongs to.
void Chat::ShowMessage(const Message& m, bool animate) {
  const std::size_t place =
      ReuseHiddenOrAddToPool(chatListObjects, gameObject(), "chatListObjects",
                             [&]() -> ChatListObject& { return ChatListObject::Create(device(), *content); });
  ChatListObject* bubble = chatListObjects[place].Get();
  bubble->gameObject().SetActive(true);
  bubble->gameObject().SetAsLastSibling();
  bubble->time->SetText(m.GetLocalTime());

  const bool isSticker = m.GetType() == Message::Type::sticker;
  // "1" is the local player, told by display name, and "0" the other one. The avatar shows only
  // where the side changes: senders 0, 0, 1 give shown, hidden, shown.
  const std::string side = m.sender == Backend::GetPlayerDisplayName() ? "1" : "0";
  const bool showAvatar = side != lastUser;
  lastUser = side;
  bubble->layoutElementEnabled = isSticker;
  bubble->parentText->gameObject().SetActive(!isSticker);
  bubble->childText->gameObject().SetActive(!isSticker);
  bubble->sticker->gameObject().SetActive(isSticker);

  glm::vec2 size{kStickerSize, kStickerSize};
  if (!isSticker) {
    bubble->parentText->SetFontSize(fontSize);
    bubble->childText->SetFontSize(fontSize);
    bubble->parentText->SetText(m.Content());
    bubble->childText->SetColor(textColor);
    // Text wraps at 60 percent of the list, so at 300 for a listWidth of 500; very short text is
    // then widened to minimalWidth.
    size = TextSize(m.Content(), fontSize, listWidth * 0.6f);
    size.x = std::max(size.x, minimalWidth);
    bubble->childText->SetText(m.Content());
  } else if (const auto number = m.StickerNumber(); number && *number < static_cast<int>(stickers.size())) {
    bubble->sticker->SetSprite(stickers[static_cast<std::size_t>(*number)]);
  } else {
    // A sticker this device does not have shows as an empty bubble.
    bubble->sticker->SetSprite("");
  }

  auto& bar = *bubble->chatbarImage->gameObject().GetComponent<engine::RectTransform>();
  if (side == "0") {
    bar.SetSizeDelta({size.x + wiedhgT, timeOfset + size.y + hightM});
    // The row's icon address serves as the sprite name; without a current row or an icon, the
    // stock picture is used.
    const bool rowIcon = currentDialogHeader && !currentDialogHeader->iconURL.empty();
    bubble->userImage->SetSprite(rowIcon ? currentDialogHeader->iconURL : user1Sprite);
    bubble->chatbarImage->SetSprite(user1ChatBarSprite);
    bubble->chatbarImage->SetColor(user1ImageColor);
    bubble->time->SetColor(user1TextColor);
    bubble->avatar->SetAnchoredPosition({-105.0f, 0.0f});
    bar.SetAnchoredPosition({-3.0f, 0.0f});
  } else {
    bar.SetSizeDelta({size.x + wiedhgM, timeOfset + size.y + hightM});
    bubble->chatbarImage->SetSprite(user2ChatBarSprite);
    bubble->chatbarImage->SetColor(user2ImageColor);
    bubble->time->SetColor(user2TextColor);
    const std::string ownAvatar = Backend::GetPlayerAvatarURL();
    bubble->userImage->SetSprite(ownAvatar.empty() ? user2Sprite : ownAvatar);
    const float inner = listWidth - paddingLeft - paddingRight;
    // Aligns the bubble to the right. With an inner width of 480, a text 200 wide and wiedhgM 20,
    // barX is 260 and the bar ends at 480. Both branches give the same value, because the bar's
    // width was set to size.x + wiedhgM above; that step has to stay first.
    const float barX = isSticker ? inner - bar.sizeDelta().x : inner - size.x - wiedhgM;
    bar.SetAnchoredPosition({barX, 0.0f});
    // The bubble's width cancels out, so own avatars stand in one column at inner + 100: 200 + 260
    // + 100 + 20 = 580 in the same example.
    bubble->avatar->SetAnchoredPosition({size.x + barX + 100.0f + wiedhgM, 0.0f});
  }
  bubble->avatar->gameObject().SetActive(showAvatar);
  ScrollToBottom(animate);
}

void Chat::ScrollToBottom(bool animate) {
  // Stops a scroll still under way, so that two routines never write scrollPosition by turns. An
  // inactive window jumps straight to 0, the bottom.
  StopRoutine("ScrollToBottom");
  if (animate && isActiveAndEnabled()) {
    StartRoutine("ScrollToBottom", Scroll(*this, kScrollSeconds));
  } else {
    scrollPosition = 0;
  }
}

// The channel is compared with the dialog's name, not with memberName. A message for the open
// dialog is drawn and counted as read at once, before the rows and the total are refreshed.
void Chat::OnGetPrivateMessage(const Message& m, const std::string& channel) {
  if (currentDialog != nullptr) {
    if (currentDialog->name == channel) {
      emptyDialogPanel->SetActive(currentDialog->history.empty());
      ShowMessage(m, true);
      currentDialog->ResetNewMesages();
    }
  }
  for (DialogHeader* row : ShownHeaders()) {
    // Only the place on screen changes; the row keeps its pool index, and so its number.
    if (row->dialog != nullptr && row->dialog->name == channel) row->gameObject().SetAsFirstSibling();
  }
  UpdateAllHeaders();
  UpdateNewMessagesCount();
}

void Chat::UpdateAllHeaders() {
  for (DialogHeader* row : ShownHeaders()) row->UpdateData();
}

void Chat::UpdateNewMessagesCount() {
  int total = 0;
  // Summed afresh from the dialogs each time, so the total stays right after a reload or a
  // deletion, with no counter to keep in step.
  for (const auto& dialog : Messenger::Of(device()).dialogs) total += dialog->GetNewMessagesCount();
  newMessagesButton->SetActive(total > 0);
  noNewMessagesButton->SetActive(total <= 0);
  newMessagesCount->SetText(total > 0 ? std::to_string(total) : std::string());
}

void Chat::SendPrivateMessage() {
  if (currentDialog == nullptr) return;
  // Addressed to the member's name, while incoming messages are matched by the dialog's. No bubble
  // is drawn here.
  Messenger::Of(device()).SendPrivateMessage(currentDialog->memberName, message->text(), Message::Type::message);
  message->SetText("");
}

void Chat::SendSticker(int n) {
  if (currentDialog == nullptr) return;
  // The number travels as plain text, so sticker 5 is sent as "5" and ShowMessage reads it back
  // through StickerNumber.
  Messenger::Of(device()).SendPrivateMessage(currentDialog->memberName, std::to_string(n), Message::Type::sticker);
  stickersPanel->SetActive(false);
  dialogCloseFader->SetActive(false);
}

void Chat::OpenPMPanel(const std::string& name) {
  personalMessagePanel->SetActive(true);
  personalMessage->SetText("");
  personalMessageReciever->SetText(fmt::format("{0} <b>{1}</b>", TranslateKey(device(), "Send to :"), name));
  // Kept apart from the label, whose text also holds the translated prefix and the bold markup.
  pmReciever = name;
}

void Chat::SendPM() {
  // With nothing typed the panel stays open. No open dialog is needed, as the recipient comes from
  // pmReciever.
  if (personalMessage->text().empty()) return;
  Messenger::Of(device()).SendPrivateMessage(pmReciever, personalMessage->text(), Message::Type::message);
  ClosePMPanel();
}

void Chat::ClosePMPanel() { personalMessagePanel->SetActive(false); }

void Chat::TogglePanel(const engine::Handle<engine::GameObject>& panel,
                       const engine::Handle<engine::GameObject>& other) {
  // Opening one panel closes the other, so at most one is open and the fader can simply follow the
  // panel being toggled.
  const bool open = !panel->activeSelf();
  panel->SetActive(open);
  if (open) other->SetActive(false);
  dialogCloseFader->SetActive(open);
}

void Chat::StickerButton() { TogglePanel(stickersPanel, dialogSettingsPanel); }

void Chat::DialogSettings() { TogglePanel(dialogSettingsPanel, stickersPanel); }

void Chat::DialogCloseFader() {
  stickersPanel->SetActive(false);
  dialogSettingsPanel->SetActive(false);
  dialogCloseFader->SetActive(false);
}

void Chat::ClearDialog() {
  if (currentDialog == nullptr) return;
  Messenger::Of(device()).ClearDialog(*currentDialog);
  // Draws the dialog again from its changed history, which also closes the settings panel and its
  // fader.
  OpenDialog(currentDialogId);
}

// Removes the open dialog and its row, then opens the first one left. The row goes first, since it
// points at the dialog that the Messenger is about to drop.
void Chat::DeleteDialog() {
  if (currentDialog == nullptr) return;
  if (currentDialogHeader) {
    currentDialogHeader->dialog = nullptr;
    currentDialogHeader->gameObject().SetActive(false);
    // Leaves the pool before it is destroyed, so no dead handle stays there to shift the later
    // numbering; currentDialogHeader is a handle of its own and still reaches the object.
    std::erase_if(dialogHeaders, [&](const auto& row) { return row.Get() == currentDialogHeader.Get(); });
    device().Destroy(currentDialogHeader->gameObject());
    engine::WidgetRegistry::On(gameObject()).RegisterArray("dialogHeaders", dialogHeaders);
  }
  Dialog* doomed = currentDialog;
  // Cleared before the deletion, so a handler that runs during it finds no open dialog instead of
  // a dying one.
  currentDialog = nullptr;
  currentDialogHeader = nullptr;
  Messenger::Of(device()).DeleteDialog(*doomed);
  // Rows are numbered by their dialog's place in the list, which just moved up.
  LoadDialogsList();
  OpenDialog(0);
  dialogSettingsPanel->SetActive(false);
  dialogCloseFader->SetActive(false);
}

void Chat::SetFavoriteDialog() {
  if (currentDialog == nullptr) return;
  currentDialog->SetFavorite();
  // The rows keep their order; only what they show is refreshed.
  UpdateAllHeaders();
  dialogSettingsPanel->SetActive(false);
  dialogCloseFader->SetActive(false);
}

void Chat::CloseMessagesPanel() {
  // With no dialog open, OnGetPrivateMessage resets no counter, so messages that arrive now stay
  // unread. The id of -1 is out of range, which OpenDialog answers with the empty panel.
  currentDialog = nullptr;
  currentDialogId = -1;
}

}  // namespace tavro::game
