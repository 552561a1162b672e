#pragma once

#include <string>
#include <vector>

#include "game/social/message.h"

namespace tavro::game {

// One conversation with one other player, kept in the per-user store of the
// device: the day blocks of messages (loaded lazily, newest first), the
// avatar URL, the favourite mark and where the unread messages start.
class Dialog {
 public:
  // One day of one dialog.
  struct History {
    std::vector<Message> messages;  // empty while not loaded
    std::string name;               // the dialog's name
    std::string date;               // day key

    // "Today", "Yesterday" (localization keys) or the day key itself.
    [[nodiscard]] std::string GetHeaderDate() const;
  };

  // `ownUserName` is the signed-in player's: the first half of every dialog name.
  explicit Dialog(std::string ownUserName);

  std::vector<History> history;
  std::string name;        // "{own}:{other}"
  std::string memberName;  // the other participant
  std::string avatarURL;
  int newMessagesId = -1;  // first unread message of the newest block; -1 when none
  std::string lastHistoryDate;
  std::vector<std::string> historyDates;
  bool isFavorite = false;

  void SetName(const std::string& n);
  void Setup(const std::string& n, const std::string& url);

  void AddMessage(const Message& m);
  void AddNewHistory(const std::string& day);

  void LoadDialog();
  void LoadHistory();
  void LoadOneHistory();
  [[nodiscard]] bool HaveHistoryToLoad() const;

  [[nodiscard]] bool HaveNewMessages() const { return newMessagesId >= 0; }
  [[nodiscard]] int GetNewMessagesCount() const;
  void ResetNewMesages();
  void SetNewMessageId(int id);

  void ClearHistory();
  void OnRemoveDialog();
  void SetFavorite();

  [[nodiscard]] std::string GetLastMessageText() const;
  [[nodiscard]] std::string GetLastMessageSender() const;
  [[nodiscard]] std::string GetLastMessageTime() const;

  // The other participant of a dialog named `dialogName` by `ownUserName`.
  static std::string MemberNameOf(const std::string& dialogName, const std::string& ownUserName);

 private:
  const Message* LastMessage() const;
  void SaveHistoryDates();
  void SaveBlock(const History& block);
  void SaveNewMessagesId();
  void SaveUrlAndFavorite();
  std::vector<Message> ReadBlock(const std::string& day) const;

  std::string ownUserName_;
};

}  // namespace tavro::game
