// The dialog store and the chat window on one bare device: what arrives
// where, what is unread, day blocks by local day, the unread marker's fade,
// what survives a restart, and sticker bubbles.
#include <filesystem>
#include <memory>
#include <random>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/account/backend.h"
#include "game/account/save_manager.h"
#include "game/social/chat.h"
#include "game/social/chat_list_object.h"
#include "game/social/dialog.h"
#include "game/social/dialog_header.h"
#include "game/social/messenger.h"
#include "game/social/messenger_calendar.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/text.h"

namespace tavro::game {
namespace {

// 2026-03-14 23:59:50 UTC.
constexpr std::int64_t kLateEvening = 1'773'532'790;

class MessengerTest : public ::testing::Test {
 protected:
  MessengerTest()
      : dir_(std::filesystem::temp_directory_path() /
             ("tavro-messenger-" + std::to_string(std::random_device{}()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    Boot();
  }
  ~MessengerTest() override {
    scope_.reset();
    device_.reset();
    std::filesystem::remove_all(dir_);
  }

  // A phone signed in as "ann" (shown as "Ann"), its messenger loaded, the window open.
  void Boot() {
    engine::DeviceOptions options;
    options.dataDirectory = dir_;
    device_ = std::make_unique<engine::Device>(options);
    scope_ = std::make_unique<engine::Device::Scope>(*device_);
    SaveManager::SetUser("ann");
    Backend::username() = "ann";
    Backend::displayName() = "Ann";
    MessengerCalendar::Of(*device_).SetNow(kLateEvening);
    engine::GameObject& root = device_->CreateObject("Launcher");
    chat_ = &Chat::Create(*device_, root);
    Messenger::Instance().LoadDialogs();
    Step(0.02);
  }
  void Restart() {
    SaveManager::Save();
    scope_.reset();
    device_.reset();
    Boot();
  }
  void Step(double seconds) {
    for (double left = seconds; left > 1e-9; left -= 0.02) device_->Step(std::min(0.02, left));
  }
  // A message from `from` as the delivery hands it over.
  void Receive(const std::string& from, const std::string& text) {
    Message m;
    m.text = text;
    m.time = MessengerCalendar::FormatUtc(MessengerCalendar::Current().UtcNow());
    Messenger::Instance().OnPrivateMessage(from, m.ToJson(), "ann:" + from);
  }
  Dialog& DialogWith(const std::string& other) { return Messenger::Instance().GetDialog("ann:" + other); }
  std::vector<std::string> ShownSeparators() const {
    std::vector<std::string> texts;
    for (const auto& separator : chat_->dialogDate) {
      if (separator && separator->gameObject().activeSelf()) texts.push_back(separator->text());
    }
    return texts;
  }
  std::vector<ChatListObject*> ShownBubbles() const {
    std::vector<ChatListObject*> shown;
    for (const auto& bubble : chat_->chatListObjects) {
      if (bubble && bubble->gameObject().activeSelf()) shown.push_back(bubble.Get());
    }
    return shown;
  }
  DialogHeader& Row(const std::string& member) const {
    for (const auto& row : chat_->dialogHeaders) {
      if (row && row->gameObject().activeSelf() && row->dialog && row->dialog->memberName == member) return *row;
    }
    throw std::runtime_error("no row for " + member);
  }

  std::filesystem::path dir_;
  std::unique_ptr<engine::Device> device_;
  std::unique_ptr<engine::Device::Scope> scope_;
  Chat* chat_ = nullptr;
};

TEST(MessengerCalendar, LocalDateTimeTextFollowsTheOffsetAndReadsOnlyItsOwnForm) {
  engine::Device device;
  MessengerCalendar& calendar = MessengerCalendar::Of(device);
  const struct {
    int offsetHours;
    const char* text;
  } cases[] = {{0, "03/14/2026 23:59:50"}, {2, "03/15/2026 01:59:50"}, {-3, "03/14/2026 20:59:50"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offsetHours);
    calendar.SetLocalOffset(c.offsetHours * 3600);
    EXPECT_EQ(calendar.FormatLocalDateTime(kLateEvening), c.text);
    EXPECT_EQ(calendar.ParseLocalDateTime(c.text), kLateEvening);
  }
  for (const char* other : {"2026-03-14 23:59:50", "02/29/2026 10:00:00", " 3/14/2026 23:59:50", "03/14/2026 24:00:00",
                            "03/14/2026 23:59:50 "}) {
    EXPECT_EQ(calendar.ParseLocalDateTime(other), std::nullopt) << other;
  }
}

TEST_F(MessengerTest, DialogsKeepArrivalOrderAndCountWhatIsUnread) {
  Receive("Bob", "/one");
  Receive("Carol", "/hi");
  Receive("Bob", "/two");
  Receive("Bob", "/three");
  const auto& dialogs = Messenger::Instance().dialogs;
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0]->name, "ann:Bob");
  EXPECT_EQ(dialogs[1]->memberName, "Carol");
  // The latest dialog with news rises to the top of the list.
  EXPECT_EQ(Row("Bob").gameObject().GetSiblingIndex(), 0u);
  EXPECT_EQ(Row("Bob").lastMessage->text(), "three");
  EXPECT_EQ(Row("Bob").newMessagesCount->text(), "+3");
  EXPECT_EQ(chat_->newMessagesCount->text(), "4");

  // Reading Bob's dialog, then two more: the newest day holds 5, unread from index 3.
  chat_->OpenDialog(0);
  EXPECT_EQ(Row("Bob").newMessagesCountPanel->activeSelf(), false);
  chat_->CloseMessagesPanel();
  Receive("Bob", "/four");
  Receive("Bob", "/five");
  EXPECT_EQ(DialogWith("Bob").newMessagesId, 3);
  EXPECT_EQ(DialogWith("Bob").GetNewMessagesCount(), 2);
  EXPECT_EQ(chat_->newMessagesCount->text(), "3");

  // The player's own copy is never unread, and its row says so.
  Receive("Ann", "/mine");
  EXPECT_EQ(DialogWith("Ann").GetNewMessagesCount(), 0);
  EXPECT_EQ(Row("Ann").lastMessage->text(), "You : mine");

  // A message still open in the window is read at once.
  chat_->OpenDialog(1);
  Receive("Carol", "/seen");
  EXPECT_EQ(DialogWith("Carol").GetNewMessagesCount(), 0);
  EXPECT_EQ(ShownBubbles().back()->childText->text(), "seen");
}

TEST_F(MessengerTest, AMessageAfterLocalMidnightStartsANewDay) {
  Receive("Bob", "/before midnight");
  Receive("Bob", "/still the 14th");
  Step(15);
  Receive("Bob", "/after midnight");
  const Dialog& dialog = DialogWith("Bob");
  ASSERT_EQ(dialog.history.size(), 2u);
  EXPECT_EQ(dialog.history[0].messages.size(), 2u) << "one day, one block";
  EXPECT_EQ(dialog.historyDates, (std::vector<std::string>{"14.03.2026", "15.03.2026"}));
  EXPECT_EQ(SaveManager::GetString("ann:Bobhistory", "", true), R"({"Items":["14.03.2026","15.03.2026"]})");
  EXPECT_TRUE(SaveManager::isSaved("ann:Bobm14.03.2026", true));
  EXPECT_TRUE(SaveManager::isSaved("ann:Bobm15.03.2026", true));

  chat_->OpenDialog(0);
  EXPECT_EQ(ShownSeparators(), (std::vector<std::string>{"Yesterday", "Today"}));
  EXPECT_EQ(ShownBubbles().size(), 3u);

  // Days are local: two hours east of UTC the same instants fall on the 15th.
  MessengerCalendar::Current().SetLocalOffset(2 * 3600);
  EXPECT_EQ(dialog.history[0].messages[0].GetDate(), "15.03.2026");
}

TEST_F(MessengerTest, UnreadMessagesAcrossLocalMidnightAreAllCounted) {
  Receive("Bob", "/a");
  Receive("Bob", "/b");
  Receive("Bob", "/c");
  chat_->OpenDialog(0);
  chat_->CloseMessagesPanel();
  Receive("Bob", "/d");
  Receive("Bob", "/e");  // unread from index 3 of the 14th
  Step(15);
  Receive("Bob", "/f");  // the first of the 15th
  const Dialog& dialog = DialogWith("Bob");
  ASSERT_EQ(dialog.history.size(), 2u);
  EXPECT_EQ(dialog.GetNewMessagesCount(), 3);
  EXPECT_EQ(dialog.newMessagesId, 0) << "the unread ones began before the newest day";
  EXPECT_EQ(Row("Bob").newMessagesCount->text(), "+3");
  EXPECT_EQ(chat_->newMessagesCount->text(), "3");

  Restart();
  Step(15);  // back past midnight
  Dialog& stored = *Messenger::Instance().dialogs.at(0);
  EXPECT_EQ(stored.GetNewMessagesCount(), 3) << "the count is stored, not only the place in the newest day";
  EXPECT_EQ(chat_->newMessagesCount->text(), "3");
  stored.LoadOneHistory();
  chat_->OpenDialog(0);
  // The marker sits just before "d", in yesterday's block.
  const auto bubbles = ShownBubbles();
  ASSERT_EQ(bubbles.size(), 6u);
  ASSERT_TRUE(chat_->newMessagesPanel->activeSelf());
  EXPECT_EQ(bubbles[3]->childText->text(), "d");
  EXPECT_EQ(chat_->newMessagesPanel->GetSiblingIndex() + 1, bubbles[3]->gameObject().GetSiblingIndex());
  EXPECT_EQ(stored.GetNewMessagesCount(), 0);
}

TEST_F(MessengerTest, ALateMessageJoinsTheBlockOfItsDay) {
  Receive("Bob", "/on the 14th");
  Step(15);
  Receive("Bob", "/on the 15th");
  // One that waited in the mailbox since before midnight.
  Message late;
  late.text = "/sent on the 14th";
  late.time = MessengerCalendar::FormatUtc(kLateEvening + 5);
  Messenger::Instance().OnPrivateMessage("Bob", late.ToJson(), "ann:Bob");
  const Dialog& dialog = DialogWith("Bob");
  ASSERT_EQ(dialog.historyDates, (std::vector<std::string>{"14.03.2026", "15.03.2026"}));
  EXPECT_EQ(dialog.history[0].messages.size(), 2u);
  Restart();
  EXPECT_EQ(Messenger::Instance().dialogs.at(0)->history.size(), 2u) << "the stored day was not overwritten";
  chat_->OpenDialog(0);
  chat_->LoadOldMessages();
  EXPECT_EQ(ShownBubbles().size(), 3u);

  // One of a day that has no block gets a block in date order, not after the
  // newest day ("13.03.2026" sorts after "14.02.2026" as text, not as a date).
  Step(15);  // the restart put the clock back before midnight
  for (const std::int64_t sent : {kLateEvening - 24 * 3600, kLateEvening - 28 * 24 * 3600}) {
    Message older;
    older.text = "/sent on " + MessengerCalendar::Current().ShortDate(sent);
    older.time = MessengerCalendar::FormatUtc(sent);
    Messenger::Instance().OnPrivateMessage("Bob", older.ToJson(), "ann:Bob");
  }
  const Dialog& reloaded = *Messenger::Instance().dialogs.at(0);
  EXPECT_EQ(reloaded.historyDates, (std::vector<std::string>{"14.02.2026", "13.03.2026", "14.03.2026", "15.03.2026"}));
  ASSERT_EQ(reloaded.history.size(), 4u);
  for (std::size_t i = 0; i < reloaded.history.size(); ++i) {
    EXPECT_EQ(reloaded.history[i].date, reloaded.historyDates[i]);
  }
  EXPECT_EQ(SaveManager::GetString("ann:Bobhistory", "", true),
            R"({"Items":["14.02.2026","13.03.2026","14.03.2026","15.03.2026"]})");
  chat_->OpenDialog(0);
  EXPECT_EQ(ShownSeparators(), (std::vector<std::string>{"14.02.2026", "13.03.2026", "Yesterday", "Today"}));
  EXPECT_EQ(ShownBubbles().front()->childText->text(), "sent on 14.02.2026");
}

TEST_F(MessengerTest, TheUnreadMarkerFadesTenSecondsAfterOpening) {
  Receive("Bob", "/a");
  chat_->OpenDialog(0);
  chat_->CloseMessagesPanel();
  Receive("Bob", "/b");
  Receive("Bob", "/c");
  chat_->OpenDialog(0);
  ASSERT_TRUE(chat_->newMessagesPanel->activeSelf());
  // The marker sits just before the first unread bubble.
  const auto bubbles = ShownBubbles();
  ASSERT_EQ(bubbles.size(), 3u);
  EXPECT_EQ(chat_->newMessagesPanel->GetSiblingIndex() + 1, bubbles[1]->gameObject().GetSiblingIndex());
  Step(9.9);
  EXPECT_TRUE(chat_->newMessagesPanel->activeSelf());
  Step(0.2);
  EXPECT_FALSE(chat_->newMessagesPanel->activeSelf());
  EXPECT_FALSE(DialogWith("Bob").HaveNewMessages());
}

TEST_F(MessengerTest, FavouritesAndDialogsSurviveARestart) {
  Receive("Bob", "/hello");
  Receive("Carol", "/hey");
  DialogWith("Carol").SetFavorite();
  Restart();
  const auto& dialogs = Messenger::Instance().dialogs;
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(SaveManager::GetString("dialogs3", "", true), "ann:Bob|ann:Carol|");
  EXPECT_FALSE(dialogs[0]->isFavorite);
  EXPECT_TRUE(dialogs[1]->isFavorite);
  EXPECT_TRUE(Row("Carol").favorite->activeSelf());
  EXPECT_EQ(dialogs[1]->GetLastMessageText(), "/hey");
  EXPECT_EQ(dialogs[1]->GetNewMessagesCount(), 1) << "each dialog keeps its own unread index";
  EXPECT_EQ(dialogs[0]->GetNewMessagesCount(), 1);
}

TEST_F(MessengerTest, OnlyTheNewestStoredDayLoadsUntilOlderOnesAreAsked) {
  SaveManager::SaveString("dialogs3", "ann:Bob|", true);
  SaveManager::SaveString("ann:Bobhistory", R"({"Items":["a","b"]})", true);
  SaveManager::SaveString("ann:Bobma", R"({"Items":[{"text":"/old","sender":"Bob","time":"2026-03-13 10:00:00"}]})",
                          true);
  SaveManager::SaveString("ann:Bobmb", R"({"Items":[{"text":"/new","sender":"Bob","time":"2026-03-14 10:00:00"}]})",
                          true);
  Messenger::Instance().LoadDialogs();
  const Dialog& dialog = *Messenger::Instance().dialogs.at(0);
  ASSERT_EQ(dialog.history.size(), 2u);
  EXPECT_TRUE(dialog.history[0].messages.empty());
  EXPECT_EQ(dialog.history[1].messages.at(0).text, "/new");
  chat_->OpenDialog(0);
  EXPECT_TRUE(chat_->loadOldMessages->activeSelf());
  chat_->LoadOldMessages();
  EXPECT_EQ(ShownBubbles().size(), 2u);
  EXPECT_FALSE(chat_->loadOldMessages->activeSelf());
}

TEST_F(MessengerTest, StickerBubblesShowTheirSpriteAtStickerSize) {
  Receive("Bob", "*4");
  EXPECT_EQ(Row("Bob").lastMessage->text(), "Stiсker");
  Receive("Bob", "*99");  // a sticker this device does not have
  chat_->OpenDialog(0);
  const auto bubbles = ShownBubbles();
  ASSERT_EQ(bubbles.size(), 2u);
  EXPECT_EQ(bubbles[0]->sticker->sprite(), "sticker4");
  EXPECT_TRUE(bubbles[0]->layoutElementEnabled);
  EXPECT_FALSE(bubbles[0]->childText->gameObject().activeSelf());
  const auto* bar = bubbles[0]->chatbarImage->gameObject().GetComponent<engine::RectTransform>();
  EXPECT_EQ(bar->sizeDelta(), glm::vec2(190 + chat_->wiedhgT, chat_->timeOfset + 190 + chat_->hightM));
  EXPECT_EQ(bubbles[1]->sticker->sprite(), "");
  EXPECT_FALSE(bubbles[1]->avatar->gameObject().activeSelf()) << "same side as the bubble before";
}

TEST_F(MessengerTest, ComposingHandsTypedMessagesToTheDelivery) {
  std::vector<std::pair<std::string, std::string>> sent;
  auto composed = Messenger::Instance().OnSendPrivateMessage.Subscribe(
      [&](const std::string& to, const Message& m) { sent.emplace_back(to, m.text); });
  chat_->message->SetText("nobody to send to");
  chat_->SendPrivateMessage();
  EXPECT_TRUE(sent.empty()) << "composing needs an open dialog";

  Receive("Bob", "/hi");
  chat_->OpenDialog(0);
  chat_->message->SetText("hi back");
  chat_->SendPrivateMessage();
  EXPECT_EQ(chat_->message->text(), "");
  chat_->StickerButton();
  chat_->SendSticker(3);
  EXPECT_FALSE(chat_->stickersPanel->activeSelf());

  chat_->OpenPMPanel("Dan");
  EXPECT_EQ(chat_->personalMessageReciever->text(), "Send to : <b>Dan</b>");
  chat_->SendPM();
  EXPECT_TRUE(chat_->personalMessagePanel->activeSelf()) << "an empty popup sends nothing";
  chat_->personalMessage->SetText("yo");
  chat_->SendPM();
  EXPECT_FALSE(chat_->personalMessagePanel->activeSelf());
  EXPECT_EQ(sent,
            (std::vector<std::pair<std::string, std::string>>{{"Bob", "/hi back"}, {"Bob", "*3"}, {"Dan", "/yo"}}));
}

TEST_F(MessengerTest, DamagedInputNeverBreaksADialog) {
  Messenger::Instance().OnPrivateMessage("Bob", "not json", "ann:Bob");
  Messenger::Instance().OnPrivateMessage("Bob", R"({"text": 5})", "ann:Bob");
  EXPECT_TRUE(Messenger::Instance().dialogs.empty());
  // The other name may hold the own name or a colon and stays whole.
  Receive("annie:x", "/hi");
  EXPECT_EQ(Messenger::Instance().dialogs.at(0)->memberName, "annie:x");

  chat_->OpenDialog(0);
  chat_->DeleteDialog();
  EXPECT_TRUE(Messenger::Instance().dialogs.empty());
  EXPECT_TRUE(chat_->emptyDialogPanel->activeSelf());
  EXPECT_FALSE(SaveManager::isSaved("annie:xhistory", true));
  EXPECT_EQ(SaveManager::GetString("dialogs3", "", true), "");
}

}  // namespace
}  // namespace tavro::game
