/*
 * Checks the chat window on a bare device, without a match. A line goes into a short or a long
 * label by its length in characters, and after 8 s its label moves to a pool from which later
 * lines are served. Text submitted in the input field leaves through OnSendChat.
 */
#include <string>

#include <gtest/gtest.h>

#include "game/hud/text_chat_controller.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"

namespace tavro::game {
namespace {

constexpr double kChatFrame = 1.0 / 60.0;

// Takes a string rather than a char because one letter may be several bytes long.
std::string Repeated(const std::string& character, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += character;
  return text;
}

class ChatWindow : public ::testing::Test {
 protected:
  // Members are initialised in declaration order: the device, then the scope that makes it
  // current, then the chat created on it.
  ChatWindow() : scope_(device_), chat_(&TextChatController::Create(device_, &device_.CreateObject("HUD"))) {
    chat_->Init();
    device_.Step(kChatFrame);
  }

  void RunFor(double seconds) {
    // The small margin keeps rounding in the running sum from adding a frame.
    for (double t = 0; t < seconds - 1e-9; t += kChatFrame) device_.Step(kChatFrame);
  }

  engine::Device device_;
  engine::Device::Scope scope_;
  TextChatController* chat_;
};

TEST_F(ChatWindow, TwentyFourCharactersTakeAShortLineAndTwentyFiveALongOne) {
  // Cyrillic letters are two bytes each: the limit counts characters.
  const std::string shortText = Repeated("ж", 24);
  // 24 letters are 48 bytes, so a limit counted in bytes would make both lines long.
  const std::string longText = Repeated("ж", 25);
  chat_->CreateNewChatLine("Ann", shortText, "#FF0000");
  EXPECT_EQ(chat_->chatLabelsLittle.size(), 1u);
  EXPECT_EQ(chat_->chatLabelsBig.size(), 0u);
  chat_->CreateNewChatLine("Bob", longText, "#00FF00");
  EXPECT_EQ(chat_->chatLabelsLittle.size(), 1u);
  ASSERT_EQ(chat_->chatLabelsBig.size(), 1u);

  // The newest line is the first child.
  engine::GameObject& top = chat_->chatParent->GetChild(0);
  EXPECT_EQ(top.name().rfind("Chat_", 0), 0u);
  EXPECT_EQ(top.GetComponentInChildren<engine::Text>(true)->text(),
            "<size=47><b><color=#00FF00>Bob</color></b></size> : " + longText);

  // One frame beyond the 8 s a line stays up.
  RunFor(8.0 + kChatFrame);
  EXPECT_TRUE(chat_->chatLabelsLittle.empty());
  EXPECT_TRUE(chat_->chatLabelsBig.empty());
  EXPECT_EQ(chat_->chatPoolLittle.size(), 1u);
  EXPECT_EQ(chat_->chatPoolBig.size(), 1u);
  chat_->CreateNewChatLine("Ann", "short again", "#FF0000");
  // Pooled labels stay under the parent, so a newly made label would bring the count to 3.
  EXPECT_EQ(chat_->chatParent->childCount(), 2u) << "a pooled short line is reused";
}

TEST_F(ChatWindow, SubmittingSendsTheTextAndClearsTheInput) {
  std::vector<std::string> sent;
  auto subscription = chat_->OnSendChat.Subscribe([&](const std::string& text) { sent.push_back(text); });
  ASSERT_TRUE(chat_->chatInput->Edit("hello"));
  ASSERT_TRUE(chat_->chatInput->Submit());
  EXPECT_EQ(chat_->chatInput->text(), "");
  // The first submit emptied the field; this one is still accepted but must not send.
  ASSERT_TRUE(chat_->chatInput->Submit());
  EXPECT_EQ(sent, (std::vector<std::string>{"hello"})) << "an empty text is not sent";
}

TEST_F(ChatWindow, ShowsNothingWhileChatIsOff) {
  chat_->canChat = false;
  chat_->CreateNewChatLine("Ann", "hi", "#FFFFFF");
  EXPECT_EQ(chat_->chatParent->childCount(), 0u);
}

}  // namespace
}  // namespace tavro::game
