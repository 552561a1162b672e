#pragma once

#include <optional>
#include <string>
#include <utility>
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
  // The first unread message's place in the newest block (0 when the unread
  // ones began on an earlier day); -1 when none.
  int newMessagesId = -1;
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
  // How many of the newest messages are unread, across day blocks.
  [[nodiscard]] int GetNewMessagesCount() const;
  // The block and the place in it of the first unread message among the
  // loaded ones (the first loaded one when the unread ones reach further
  // back); none without unread messages.
  [[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> FirstUnreadMessage() const;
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
  int NewestBlockSize() const;
  void SaveHistoryDates();
  void SaveBlock(const History& block);
  // The block made for `day` before the first block of a later day; none
  // (the end) when no block is of a later day.
  std::vector<History>::iterator InsertHistoryBeforeLaterDays(const std::string& day);
  void SetUnreadCount(int count);
  void SaveNewMessagesId();
  void SaveUrlAndFavorite();
  std::vector<Message> ReadBlock(const std::string& day) const;

  std::string ownUserName_;
  int unreadCount_ = 0;  // the last unread messages, whichever days they are on
};

}  // namespace tavro::game
