/*
 * Keeps a player's private dialogs, saves the list of their names and passes messages on through
 * events. Incoming JSON is parsed, stored in the dialog named by its channel and then announced;
 * outgoing messages are only composed and raised as an event, not stored here. The saved list
 * holds names alone, and each dialog loads its own content. Changes to the set of dialogs go
 * through AppendDialog and DeleteDialog, which save the list at once.
 */
#include "game/social/messenger.h"

#include <algorithm>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "game/account/backend.h"
#include "game/account/save_manager.h"
#include "game/social/messenger_calendar.h"
#include "platform/engine/device.h"

namespace tavro::game {

Messenger& Messenger::Instance() { return Of(engine::Device::Current()); }

Messenger& Messenger::Of(engine::Device& device) { return device.FindOrEmplace<Messenger>(); }

void Messenger::Setup(std::string newAppId, std::string newUserName) {
  appId = std::move(newAppId);
  userName = std::move(newUserName);
}

// The login name the device signed in with: known from the moment of
// sign-in, before the account's details arrive, and the same prefix the
// per-user store files the dialogs under.
std::string Messenger::OwnUserName() const { return SaveManager::GetUser().value_or(""); }

// When no list is saved, the dialogs in memory stay as they are, and OnDialogsLoaded is raised all
// the same.
void Messenger::LoadDialogs() {
  if (SaveManager::isSaved(dialogSaveKey, true)) {
    dialogs.clear();
    dialogKeys = SaveManager::GetString(dialogSaveKey, "", true);
    std::size_t start = 0;
    while (start < dialogKeys.size()) {
      // Reads "ann:bob|ann:eve|" as two names. The divider at the end yields no third one, since
      // empty pieces are skipped, and a last name without a divider is still taken.
      std::size_t end = dialogKeys.find(dialogKeyDivider, start);
      if (end == std::string::npos) end = dialogKeys.size();
      if (end > start) {
        auto dialog = std::make_unique<Dialog>(OwnUserName());
        dialog->SetName(dialogKeys.substr(start, end - start));
        dialog->LoadDialog();
        dialogs.push_back(std::move(dialog));
      }
      start = end + 1;
    }
  }
  OnDialogsLoaded.Raise();
}

// Writes the divider after every name, the last included. A name must not contain the divider,
// because LoadDialogs would split it in two.
void Messenger::SaveDialogs() {
  dialogKeys.clear();
  for (const auto& dialog : dialogs) dialogKeys += dialog->name + dialogKeyDivider;
  SaveManager::SaveString(dialogSaveKey, dialogKeys, true);
}

std::string Messenger::DialogNameWith(const std::string& otherUserName) const {
  return OwnUserName() + ":" + otherUserName;
}

// The name is set before memberName is used for the avatar lookup. The list owns the dialog
// through a pointer, so the returned reference survives growth of the list but not DeleteDialog.
Dialog& Messenger::AppendDialog(const std::string& name) {
  auto dialog = std::make_unique<Dialog>(OwnUserName());
  dialog->SetName(name);
  dialog->avatarURL = Backend::GetFriendAvatartURL(dialog->memberName).value_or("");
  dialogs.push_back(std::move(dialog));
  SaveDialogs();
  return *dialogs.back();
}

// Appends without looking for an existing dialog and without raising OnNewDialogCreated; GetDialog
// does both.
Dialog& Messenger::CreateDialog(const std::string& otherUserName) {
  return AppendDialog(DialogNameWith(otherUserName));
}

Dialog& Messenger::GetDialog(const std::string& name) {
  for (const auto& dialog : dialogs) {
    if (dialog->name == name) return *dialog;
  }
  Dialog& created = AppendDialog(name);
  OnNewDialogCreated.Raise(created);
  return created;
}

std::string Messenger::GetDialogMemberName(const std::string& dialogName) const {
  return Dialog::MemberNameOf(dialogName, OwnUserName());
}

bool Messenger::IsDialogExist(const std::string& otherUserName) const {
  return std::any_of(dialogs.begin(), dialogs.end(),
                     [&](const auto& dialog) { return dialog->memberName == otherUserName; });
}

// Creates the dialog if needed, but does not raise OnGetPrivateMessage.
void Messenger::AddDialogMessage(const Message& m, const std::string& dialogName) {
  GetDialog(dialogName).AddMessage(m);
}

void Messenger::ClearDialog(Dialog& d) { d.ClearHistory(); }

void Messenger::DeleteDialog(Dialog& d) {
  // Must run before the erase, which destroys the dialog; after this method the caller's reference
  // is dead.
  d.OnRemoveDialog();
  std::erase_if(dialogs, [&](const auto& dialog) { return dialog.get() == &d; });
  SaveDialogs();
}

void Messenger::SendPrivateMessage(const std::string& otherUserName, const std::string& text, Message::Type type) {
  if (otherUserName.empty() || text.empty()) return;
  Message message;
  // The type travels as the first character: sticker "12" becomes "*12", text "hi" becomes "/hi".
  // The sender is left empty here.
  message.text = (type == Message::Type::sticker ? stickerPrefix : messagePrefix) + text;
  message.time = MessengerCalendar::FormatUtc(MessengerCalendar::Current().UtcNow());
  OnSendPrivateMessage.Raise(otherUserName, message);
}

void Messenger::OnPrivateMessage(const std::string& sender, const std::string& message,
                                 const std::string& channelName) {
  Message received;
  try {
    received = Message::FromJson(message);
  } catch (const std::invalid_argument& error) {
    spdlog::warn("messenger: dropped a message from \"{}\": {}", sender, error.what());
    return;
  }
  OnPrivateMessage(sender, std::move(received), channelName);
}

void Messenger::OnPrivateMessage(const std::string& sender, Message received, const std::string& channelName) {
  // Replaces whatever sender the message carried with the one reported alongside it.
  received.sender = sender;
  Dialog& dialog = GetDialog(channelName);
  // Read before the message is added. If the other player's messages were already waiting, the
  // player's own copy must not clear them, so the reset happens only when nothing was unread.
  const bool hadUnread = dialog.HaveNewMessages();
  dialog.AddMessage(received);
  // The player's own copy is never unread.
  if (!hadUnread && sender == Backend::GetPlayerDisplayName()) dialog.ResetNewMesages();
  // Raised after storing, so handlers find the message in its dialog.
  OnGetPrivateMessage.Raise(received, channelName);
}

// Passes channel messages on to listeners and stores nothing.
void Messenger::OnGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                              const std::vector<std::string>& messages) {
  OnGetMessage.Raise(channel, senders, messages);
}

}  // namespace tavro::game
