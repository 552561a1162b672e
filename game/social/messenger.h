#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/social/dialog.h"
#include "game/social/message.h"
#include "platform/engine/event.h"

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// The private dialogs of the signed-in player on one device, and the one way
// messages enter them (OnPrivateMessage). It belongs to the device rather
// than to the launcher scene, so a message that arrives during a match is
// kept too; the launcher's Chat window shows it. Dialogs are named
// "{own user name}:{other player's name}"; the other name is the display
// name the room service and the backend vouch for.
class Messenger {
 public:
  static constexpr std::string_view dialogSaveKey = "dialogs3";
  static constexpr char dialogKeyDivider = '|';
  static constexpr char messagePrefix = '/';
  static constexpr char stickerPrefix = '*';

  // The current device's messenger, made on first use.
  static Messenger& Instance();
  static Messenger& Of(engine::Device& device);

  std::vector<std::unique_ptr<Dialog>> dialogs;  // in list order
  std::string dialogKeys;
  std::string appId;
  std::string userName;

  engine::Event<const Message&, const std::string&> OnGetPrivateMessage;  // message, channel
  engine::Event<const std::string&, const std::vector<std::string>&, const std::vector<std::string>&> OnGetMessage;
  engine::Event<> OnDialogsLoaded;
  engine::Event<Dialog&> OnNewDialogCreated;
  // A message composed for `userName`: the delivery takes it from here.
  engine::Event<const std::string&, const Message&> OnSendPrivateMessage;

  void Setup(std::string newAppId, std::string newUserName);

  void LoadDialogs();
  void SaveDialogs();
  Dialog& CreateDialog(const std::string& otherUserName);
  Dialog& GetDialog(const std::string& name);
  [[nodiscard]] std::string GetDialogMemberName(const std::string& dialogName) const;
  [[nodiscard]] bool IsDialogExist(const std::string& otherUserName) const;
  // The dialog name with the player `otherUserName`.
  [[nodiscard]] std::string DialogNameWith(const std::string& otherUserName) const;
  void AddDialogMessage(const Message& m, const std::string& dialogName);
  void ClearDialog(Dialog& d);
  void DeleteDialog(Dialog& d);

  // Composes a message for `otherUserName` and hands it to the delivery;
  // nothing for an empty name or text.
  void SendPrivateMessage(const std::string& otherUserName, const std::string& text, Message::Type type);

  // A message `message` (its JSON) from `sender` on the dialog `channelName`:
  // stored and announced. A message that is not a message JSON is dropped.
  void OnPrivateMessage(const std::string& sender, const std::string& message, const std::string& channelName);
  // The same for a message already read.
  void OnPrivateMessage(const std::string& sender, Message message, const std::string& channelName);
  void OnGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                     const std::vector<std::string>& messages);

  // The signed-in player's user name: the first half of every dialog name.
  [[nodiscard]] std::string OwnUserName() const;

 private:
  Dialog& AppendDialog(const std::string& name);
};

}  // namespace tavro::game
