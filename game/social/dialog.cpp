#include "game/social/dialog.h"

#include <algorithm>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "game/account/save_manager.h"
#include "game/social/messenger_calendar.h"

namespace tavro::game {

namespace {

using nlohmann::json;

constexpr bool kPerUser = true;

std::string HistoryKey(const std::string& dialog) { return dialog + "history"; }
std::string BlockKey(const std::string& dialog, const std::string& day) { return dialog + "m" + day; }
std::string UrlKey(const std::string& dialog) { return dialog + "URL"; }
std::string FavoriteKey(const std::string& dialog) { return dialog + "Favorite"; }
// Each dialog keeps its own unread index, so one dialog's unread messages
// never move another's marker.
std::string NewMessagesKey(const std::string& dialog) { return dialog + "NewMessagesId"; }
std::string UnreadCountKey(const std::string& dialog) { return dialog + "NewMessagesCount"; }

// The "Items" array of a stored list; empty (and reported) when the stored
// text is damaged, so one bad key costs its own content and nothing more.
json StoredItems(const std::string& key) {
  const std::string text = SaveManager::GetString(key, "", kPerUser);
  if (text.empty()) return json::array();
  const json parsed = json::parse(text, nullptr, false);
  if (parsed.is_object() && parsed.contains("Items") && parsed["Items"].is_array()) return parsed["Items"];
  spdlog::warn("messenger: the stored list \"{}\" is damaged and was skipped", key);
  return json::array();
}

}  // namespace

std::string Dialog::History::GetHeaderDate() const {
  const MessengerCalendar& calendar = MessengerCalendar::Current();
  const std::int64_t now = calendar.UtcNow();
  if (date == calendar.ShortDate(now)) return "Today";
  if (date == calendar.ShortDate(now - 24 * 3600)) return "Yesterday";
  return date;
}

Dialog::Dialog(std::string ownUserName) : ownUserName_(std::move(ownUserName)) {}

std::string Dialog::MemberNameOf(const std::string& dialogName, const std::string& ownUserName) {
  // Only the leading own name is cut off: the other player's name may well
  // contain the own name, or a ':', and must stay whole.
  const std::string prefix = ownUserName + ":";
  if (dialogName.starts_with(prefix)) return dialogName.substr(prefix.size());
  const auto colon = dialogName.find(':');
  return colon == std::string::npos ? dialogName : dialogName.substr(colon + 1);
}

void Dialog::SetName(const std::string& n) {
  name = n;
  memberName = MemberNameOf(n, ownUserName_);
}

void Dialog::Setup(const std::string& n, const std::string& url) {
  SetName(n);
  avatarURL = url;
}

void Dialog::AddMessage(const Message& m) {
  const std::string day = m.GetDate();
  // A late message of a day before the newest (one that waited in the
  // mailbox) joins the block of its day rather than starting a second one
  // under the same stored key, or after the newest day.
  auto existing = std::find_if(history.begin(), history.end(), [&](const History& h) { return h.date == day; });
  if (existing == history.end()) existing = InsertHistoryBeforeLaterDays(day);
  if (existing != history.end() && existing + 1 != history.end()) {
    if (existing->messages.empty()) existing->messages = ReadBlock(day);
    existing->messages.push_back(m);
    SaveBlock(*existing);
    SaveUrlAndFavorite();
    return;
  }
  AddNewHistory(day);
  History& newest = history.back();
  newest.messages.push_back(m);
  SaveBlock(newest);
  SetUnreadCount(GetNewMessagesCount() + 1);
  SaveUrlAndFavorite();
}

void Dialog::AddNewHistory(const std::string& day) {
  if (!history.empty() && history.back().date == day) return;
  history.push_back(History{{}, name, day});
  historyDates.push_back(day);
  lastHistoryDate = day;
  SaveHistoryDates();
}

std::vector<Dialog::History>::iterator Dialog::InsertHistoryBeforeLaterDays(const std::string& day) {
  const std::optional<std::int64_t> number = MessengerCalendar::DayNumber(day);
  if (!number) return history.end();
  const auto later = std::find_if(history.begin(), history.end(), [&](const History& h) {
    const std::optional<std::int64_t> other = MessengerCalendar::DayNumber(h.date);
    return other && *other > *number;
  });
  if (later == history.end()) return later;
  const auto place = later - history.begin();
  historyDates.insert(historyDates.begin() + place, day);
  lastHistoryDate = day;
  SaveHistoryDates();
  return history.insert(later, History{{}, name, day});
}

void Dialog::LoadDialog() {
  LoadHistory();
  newMessagesId = SaveManager::GetInt(NewMessagesKey(name), -1, kPerUser);
  unreadCount_ = 0;
  if (SaveManager::isSaved(UnreadCountKey(name), kPerUser)) {
    unreadCount_ = SaveManager::GetInt(UnreadCountKey(name), 0, kPerUser);
  } else if (newMessagesId >= 0) {
    // Stored with the place alone: unread from there to the end of the newest day.
    unreadCount_ = std::max(0, NewestBlockSize() - newMessagesId);
  }
  if (SaveManager::isSaved(UrlKey(name), kPerUser)) avatarURL = SaveManager::GetString(UrlKey(name), "", kPerUser);
  if (SaveManager::isSaved(FavoriteKey(name), kPerUser)) isFavorite = SaveManager::GetBool(FavoriteKey(name), kPerUser);
}

void Dialog::LoadHistory() {
  if (!SaveManager::isSaved(HistoryKey(name), kPerUser)) return;
  history.clear();
  historyDates.clear();
  for (const json& day : StoredItems(HistoryKey(name))) {
    if (!day.is_string()) continue;
    historyDates.push_back(day.get<std::string>());
    history.push_back(History{{}, name, historyDates.back()});
  }
  if (!historyDates.empty()) lastHistoryDate = historyDates.back();
  LoadOneHistory();
}

void Dialog::LoadOneHistory() {
  for (auto block = history.rbegin(); block != history.rend(); ++block) {
    if (!block->messages.empty()) continue;
    block->messages = ReadBlock(block->date);
    return;
  }
}

bool Dialog::HaveHistoryToLoad() const {
  return std::any_of(history.begin(), history.end(), [](const History& h) { return h.messages.empty(); });
}

int Dialog::GetNewMessagesCount() const { return HaveNewMessages() ? unreadCount_ : 0; }

std::optional<std::pair<std::size_t, std::size_t>> Dialog::FirstUnreadMessage() const {
  std::size_t left = static_cast<std::size_t>(GetNewMessagesCount());
  if (left == 0) return std::nullopt;
  std::optional<std::pair<std::size_t, std::size_t>> first;
  for (std::size_t block = history.size(); block-- > 0 && !history[block].messages.empty();) {
    const std::size_t size = history[block].messages.size();
    if (left <= size) return std::pair{block, size - left};
    left -= size;
    first = std::pair{block, std::size_t{0}};
  }
  return first;
}

void Dialog::ResetNewMesages() { SetUnreadCount(0); }

void Dialog::SetNewMessageId(int id) {
  if (HaveNewMessages()) return;
  newMessagesId = id;
  unreadCount_ = id < 0 ? 0 : std::max(0, NewestBlockSize() - id);
  SaveNewMessagesId();
}

// The place of the first unread message in the newest block follows from the
// count, so it stays right when a new day's block starts.
void Dialog::SetUnreadCount(int count) {
  unreadCount_ = std::max(0, count);
  newMessagesId = unreadCount_ == 0 ? -1 : std::max(0, NewestBlockSize() - unreadCount_);
  SaveNewMessagesId();
}

void Dialog::ClearHistory() {
  for (const History& block : history) SaveManager::Delete(BlockKey(name, block.date), kPerUser);
  history.clear();
  historyDates.clear();
  SaveHistoryDates();
  // Nothing is left to be unread.
  ResetNewMesages();
}

void Dialog::OnRemoveDialog() {
  ClearHistory();
  for (const std::string& key : {UrlKey(name), FavoriteKey(name), NewMessagesKey(name), UnreadCountKey(name)}) {
    if (SaveManager::isSaved(key, kPerUser)) SaveManager::Delete(key, kPerUser);
  }
}

void Dialog::SetFavorite() {
  isFavorite = !isFavorite;
  SaveUrlAndFavorite();
}

int Dialog::NewestBlockSize() const { return history.empty() ? 0 : static_cast<int>(history.back().messages.size()); }

const Message* Dialog::LastMessage() const {
  if (history.empty() || history.back().messages.empty()) return nullptr;
  return &history.back().messages.back();
}

std::string Dialog::GetLastMessageText() const { return LastMessage() ? LastMessage()->text : std::string(); }

std::string Dialog::GetLastMessageSender() const { return LastMessage() ? LastMessage()->sender : std::string(); }

std::string Dialog::GetLastMessageTime() const { return LastMessage() ? LastMessage()->GetLocalTime() : std::string(); }

void Dialog::SaveHistoryDates() {
  if (historyDates.empty()) {
    SaveManager::Delete(HistoryKey(name), kPerUser);
    return;
  }
  SaveManager::SaveString(HistoryKey(name), json{{"Items", historyDates}}.dump(), kPerUser);
}

void Dialog::SaveBlock(const History& block) {
  json items = json::array();
  for (const Message& m : block.messages) items.push_back(m.ToObject());
  SaveManager::SaveString(BlockKey(name, block.date), json{{"Items", items}}.dump(), kPerUser);
}

void Dialog::SaveNewMessagesId() {
  SaveManager::SaveInt(NewMessagesKey(name), newMessagesId, kPerUser);
  SaveManager::SaveInt(UnreadCountKey(name), unreadCount_, kPerUser);
}

void Dialog::SaveUrlAndFavorite() {
  SaveManager::SaveString(UrlKey(name), avatarURL, kPerUser);
  SaveManager::SaveBool(FavoriteKey(name), isFavorite, kPerUser);
}

std::vector<Message> Dialog::ReadBlock(const std::string& day) const {
  std::vector<Message> messages;
  for (const json& item : StoredItems(BlockKey(name, day))) {
    try {
      messages.push_back(Message::FromObject(item));
    } catch (const std::invalid_argument& error) {
      spdlog::warn("messenger: a stored message of \"{}\" is damaged: {}", name, error.what());
    }
  }
  return messages;
}

}  // namespace tavro::game
