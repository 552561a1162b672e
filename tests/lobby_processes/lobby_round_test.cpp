#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/lobby_processes/lobby_stack.h"
#include "tests/lobby_processes/udp_relay.h"

namespace tavro::lobby_test {
namespace {

constexpr int kRoundSeconds = 40;

// The first end-of-round panel a bot's log shows.
std::optional<Json> FirstEndOfRound(const BotProcess& bot) {
  const auto ends = bot.Log().Events("end_round");
  if (ends.empty()) return std::nullopt;
  return ends.front();
}

// A creator and two joiners of one DeathMatch room on the Arena, reaching
// the room service at `roomServerPort`, play until every one of them has
// seen a round start and end.
std::vector<BotProcess*> PlayOneDeathMatchRound(LobbyStack& stack, std::uint16_t roomServerPort) {
  const auto content = ContentWithDeathMatchRound(stack.Dir(), kRoundSeconds);
  BotOptions options;
  options.seconds = 150;
  options.content = content;
  options.roomServerPort = roomServerPort;
  options.user = "arenahost";
  options.createRoom = "ArenaRound";
  options.map = "Arena";
  std::vector<BotProcess*> bots{&stack.StartBot(options)};
  EXPECT_TRUE(bots[0]->WaitForEvent("room", {{"event", "created"}}, 60s)) << bots[0]->Describe();
  options.createRoom.clear();
  options.joinRoom = "ArenaRound";
  for (const auto* user : {"arenaguest1", "arenaguest2"}) {
    options.user = user;
    ++options.seed;
    bots.push_back(&stack.StartBot(options));
  }
  for (auto* bot : bots) {
    EXPECT_TRUE(bot->WaitForEvent("round_state", {{"state", "StartRound"}}, 90s)) << bot->Describe();
  }
  for (auto* bot : bots) {
    EXPECT_TRUE(bot->WaitForEvent("end_round", Json::object(), std::chrono::seconds(kRoundSeconds + 40)))
        << bot->Describe();
  }
  return bots;
}

TEST(LobbyRound, ThreeBotProcessesPlayADeathMatchRoundToItsEnd) {
  LobbyStack stack("round");
  for (auto* bot : PlayOneDeathMatchRound(stack, stack.RoomdPort())) {
    EXPECT_TRUE(bot->Process().Running()) << bot->Describe();
  }
}

TEST(LobbyRound, ARoundThroughALossyLinkEndsAlikeForEveryPeer) {
  LobbyStack stack("lossy-round");
  UdpRelay relay(stack.RoomdPort(), {.loss = 0.05, .delay = 80ms, .seed = 5});
  const auto bots = PlayOneDeathMatchRound(stack, relay.Port());
  EXPECT_GT(relay.ToService().dropped, 0u);
  EXPECT_GT(relay.ToClients().dropped, 0u);

  // The master decides the round: every peer shows the same winner line,
  // and only the player it names, if any, reads a victory.
  std::set<std::string> headlines;
  int victories = 0;
  for (auto* bot : bots) {
    const auto end = FirstEndOfRound(*bot);
    ASSERT_TRUE(end) << bot->Describe();
    const std::string headline = end->value("headline", "");
    headlines.insert(headline);
    if (end->value("status", "") == "VICTORY") {
      ++victories;
      EXPECT_NE(headline.find(bot->User()), std::string::npos) << headline << " / " << bot->User();
    }
  }
  EXPECT_EQ(headlines.size(), 1u) << testing::PrintToString(headlines);
  EXPECT_LE(victories, 1);
}

}  // namespace
}  // namespace tavro::lobby_test
