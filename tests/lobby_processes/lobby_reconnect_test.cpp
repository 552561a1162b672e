/*
 * Checks that two bots in one room show the connection panel when the room service is killed and
 * hide it again once the service is back. Each bot's log is read from a mark taken just before the
 * kill, so panels from the first connection do not count.
 */
#include <gtest/gtest.h>

#include "tests/lobby_processes/lobby_stack.h"

namespace tavro::lobby_test {
namespace {

// True when, from event `from` on, the log shows the connection panel
// shown and, when `thenHidden`, hidden again afterwards.
bool PanelShownSince(const std::vector<Json>& events, std::size_t from, bool thenHidden) {
  bool shown = false;
  for (std::size_t i = from; i < events.size(); ++i) {
    if (events[i].value("ev", "") != "connection_panel") continue;
    const bool visible = events[i].value("visible", false);
    if (visible) shown = true;
    // Hiding counts only after a showing: events visible, hidden return true at the second one,
    // while a lone hidden event is passed over.
    if (shown && !visible) return true;
  }
  return shown && !thenHidden;
}

TEST(LobbyReconnect, BotsShowTheConnectionPanelWhileTheRoomServiceIsDownAndReconnect) {
  LobbyStack stack("reconnect");
  BotOptions options;
  options.seconds = 160;
  options.map = "Arena";
  options.user = "steadyhost";
  options.createRoom = "SteadyRoom";
  auto& host = stack.StartBot(options);
  // The guest starts only after this, so the room it asks for exists.
  ASSERT_TRUE(host.WaitForEvent("room", {{"event", "created"}}, 60s)) << host.Describe();
  options.createRoom.clear();
  options.joinRoom = "SteadyRoom";
  options.user = "steadyguest";
  options.seed = 2;
  auto& guest = stack.StartBot(options);
  ASSERT_TRUE(guest.WaitForEvent("room", {{"event", "joined"}}, 60s)) << guest.Describe();

  std::vector<std::pair<BotProcess*, std::size_t>> bots;
  // The number of events so far is the index of the next one, which makes it the starting point
  // for PanelShownSince.
  for (auto* bot : {&host, &guest}) bots.emplace_back(bot, bot->Log().Events().size());
  stack.Roomd().Kill();
  for (auto& [bot, from] : bots) {
    EXPECT_TRUE(bot->WaitForLog([from](const auto& events) { return PanelShownSince(events, from, false); }, 60s))
        << bot->Describe();
  }
  stack.RestartRoomd();
  for (auto& [bot, from] : bots) {
    EXPECT_TRUE(bot->WaitForLog([from](const auto& events) { return PanelShownSince(events, from, true); }, 60s))
        << bot->Describe();
    // A bot that gave up and exited after the panel closed would fail here.
    EXPECT_TRUE(bot->Process().Running()) << bot->Describe();
  }
}

}  // namespace
}  // namespace tavro::lobby_test
