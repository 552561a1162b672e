/*
 * Keeps the bot wandering on every decision and, each time a randomly drawn pause has run out,
 * types one random line into the chat.
 */
#include "game/bots/chatting_strategy.h"

#include <array>
#include <random>
#include <string_view>

namespace tavro::game {
namespace {

constexpr std::array<std::string_view, 8> kLines = {
    "Hi everyone!",        "How is it going?",      "Nice place here.",  "Anyone been here long?",
    "I like this square.", "Who wants to race me?", "Back in a minute.", "Good to see you all!",
};

}  // namespace

void ChattingStrategy::Think(BotMind& mind) {
  std::uniform_real_distribution<double> pause(kMinSecondsBetweenLines, kMaxSecondsBetweenLines);
  // A negative time means nothing is scheduled yet, so the first decision only draws a pause:
  // starting at 100 with a pause of 8, the bot speaks from 108 on.
  if (nextLineAt_ < 0.0) nextLineAt_ = mind.now + pause(mind.random);
  if (mind.now >= nextLineAt_) {
    std::uniform_int_distribution<std::size_t> pick(0, kLines.size() - 1);
    // A line the chat did not take is tried again at the next chance.
    if (mind.hud.Type("chatInput", kLines[pick(mind.random)], 0, mind.now)) nextLineAt_ = mind.now + pause(mind.random);
  }
  mind.Wander();
}

}  // namespace tavro::game
