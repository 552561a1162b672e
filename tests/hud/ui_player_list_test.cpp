/*
 * Opens the in-game player list on simulated devices in one room and checks its rows, their
 * grouping by team, their periodic refresh and their mute and friend buttons. Tests press the real
 * widgets, let time pass for changes to travel between devices, and then read the list's rows.
 * Rows are kept and hidden rather than destroyed, so the helpers look only at active ones.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/hud/friendship_controller.h"
#include "game/hud/hud_frame.h"
#include "game/hud/in_game_menu.h"
#include "game/hud/ui_player_list.h"
#include "game/hud/ui_player_list_element.h"
#include "game/match/game_controller.h"
#include "game/match/voice_manager.h"
#include "match_fixture.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_query.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/voice/voice_client.h"

namespace tavro::game::testing {
namespace {

// Four players chatting in "R1"; A created the room.
class PlayerList : public ::testing::Test {
 protected:
  void SetUp() override {
    match.Gather("R1", Room("JustChatting", "Plaza"), {"A", "B", "C", "D"});
    match.RunFor(1.0);
  }

  UIPlayerList& ListOf(const std::string& dev) {
    return *match.controller(dev)->gameObject().GetComponent<InGameMenu>()->menuUI.playerList;
  }

  // The index picks one of several widgets registered under the same name, as with "closeButtons".
  // The press runs inside On so that its handlers act for that device.
  void Press(const std::string& dev, std::string_view name, std::size_t index = 0) {
    match.On(dev,
             [&] { ASSERT_TRUE(engine::PressWidget(engine::FindWidget(match.device(dev).world(), name, index))); });
  }

  void OpenPage(const std::string& dev) {
    Press(dev, "openMenuButton");
    Press(dev, "playersListMenuButton");
  }

  void SetOwn(const std::string& dev, const std::string& key, int value) {
    match.client(dev).SetLocalPlayerProperty(key, value);
    // Gives the property time to reach the other devices; tests that count seconds must add this
    // 0.3.
    match.RunFor(0.3);
  }

  // The shown rows as (display name, slot), in row order.
  std::vector<std::pair<std::string, int>> Rows(const std::string& dev) {
    const UIPlayerList& list = ListOf(dev);
    std::vector<std::pair<std::string, int>> rows;
    for (const auto& row : list.elements) {
      if (!row->gameObject().activeSelf()) continue;
      // The text is read even where its object is hidden. The room's creator shows another label,
      // but this one holds the name as well.
      rows.emplace_back(row->playerName->text(), Slot(list, row->gameObject()));
    }
    return rows;
  }

  // Rows run downwards, so y is negative. Adding 0.5 before the cast rounds to the nearest slot:
  // with a height of 100, -299.9 gives 3.499 and so slot 3, where plain truncation would give 2.
  static int Slot(const UIPlayerList& list, const engine::GameObject& object) {
    return static_cast<int>(-object.transform().localPosition().y / list.elementHeight + 0.5f);
  }

  UIPlayerListElement& RowOf(const std::string& dev, const std::string& player) {
    for (const auto& row : ListOf(dev).elements) {
      if (row->gameObject().activeSelf() && row->mPlayer == match.actor(player)) return *row;
    }
    // Throwing ends the test with a clear message, as there is no row whose reference could be
    // returned.
    throw std::runtime_error(player + " has no row on " + dev);
  }

  MatchFixture match;
};

TEST_F(PlayerList, GroupsTheTeamsUnderTheirHeadersAndLeavesOtherTeamsOut) {
  SetOwn("A", "TeamId", 2);
  SetOwn("B", "TeamId", 1);
  SetOwn("C", "TeamId", 0);
  SetOwn("D", "TeamId", 3);
  OpenPage("A");
  const UIPlayerList& list = ListOf("A");
  EXPECT_EQ(list.roomName->text(), "R1");
  // D is in team 3 and gets no row, yet still counts among the four players in the room.
  EXPECT_EQ(list.players->text(), "4 / 10");
  // Headers take up slots like rows do: team 1 has its header at 0 and B at 1, team 2 its header
  // at 2 and A at 3, and team 0, listed last, its header at 4 and C at 5.
  EXPECT_EQ(Slot(list, *list.teamHeaders[1]), 0);
  EXPECT_EQ(Slot(list, *list.teamHeaders[2]), 2);
  EXPECT_EQ(Slot(list, *list.teamHeaders[0]), 4);
  const std::vector<std::pair<std::string, int>> expected = {
      {match.DisplayName("B"), 1}, {match.DisplayName("A"), 3}, {match.DisplayName("C"), 5}};
  EXPECT_EQ(Rows("A"), expected);
}

TEST_F(PlayerList, MastersRowShowsTheCreatorMarkerAndOwnRowHasNoButtons) {
  // Seen from B, the list holds all three kinds of row: the creator A, an ordinary player C, and
  // B's own.
  OpenPage("B");
  const UIPlayerListElement& master = RowOf("B", "A");
  EXPECT_TRUE(master.masterClientObj->activeSelf());
  EXPECT_FALSE(master.playerName->gameObject().activeSelf());
  EXPECT_EQ(master.playerCreatorName->text(), match.DisplayName("A"));
  const UIPlayerListElement& other = RowOf("B", "C");
  EXPECT_FALSE(other.masterClientObj->activeSelf());
  EXPECT_TRUE(other.playerName->gameObject().activeSelf());
  EXPECT_TRUE(other.muteImage->gameObject().activeSelf());
  const UIPlayerListElement& own = RowOf("B", "B");
  EXPECT_FALSE(own.muteImage->gameObject().activeSelf());
  EXPECT_FALSE(own.friendButton->gameObject().activeSelf());
}

TEST_F(PlayerList, ShownRowsRefreshEveryFourSecondsUntilThePageCloses) {
  OpenPage("A");
  SetOwn("B", "Kills", 5);
  // The new value has arrived by now, but the open page shows the old one until its next refresh.
  EXPECT_EQ(RowOf("A", "B").kills->text(), "0");
  match.RunFor(4.0);
  EXPECT_EQ(RowOf("A", "B").kills->text(), "5");

  // The reference is taken while the page is open, because RowOf finds only active rows.
  UIPlayerListElement& row = RowOf("A", "B");
  Press("A", "closeButtons", 1);
  SetOwn("B", "Kills", 7);
  // Five seconds is longer than the refresh period, so a timer still running would have written 7.
  match.RunFor(5.0);
  EXPECT_EQ(row.kills->text(), "5");

  OpenPage("A");
  EXPECT_EQ(RowOf("A", "B").kills->text(), "7");
  SetOwn("B", "Deaths", 2);
  // Shows that the periodic refresh started again with the page, beyond the single fill on
  // opening.
  match.RunFor(4.0);
  EXPECT_EQ(RowOf("A", "B").deaths->text(), "2");
}

TEST_F(PlayerList, MuteButtonTogglesTheRowAndMutesThatVoiceOnThisDeviceOnly) {
  OpenPage("A");
  UIPlayerListElement& row = RowOf("A", "C");
  // Matches voices by display name. The result is also false when no voice has that name, so the
  // true result for C is what proves the lookup works.
  const auto mutedOn = [&](const std::string& dev, const std::string& player) {
    bool muted = false;
    match.On(dev, [&] {
      for (const auto& voice : match.controller(dev)->VoiceChat()->Comms()->Players()) {
        if (voice.name == match.DisplayName(player)) muted = voice.muted;
      }
    });
    return muted;
  };
  match.On("A", [&] { ASSERT_TRUE(row.muteButton->Press()); });
  // The row's flag runs opposite to the voice: false, with sprite 1, means the player is muted
  // here, and true, with sprite 0, means audible.
  EXPECT_FALSE(row.mute);
  EXPECT_EQ(row.muteImage->sprite(), row.muteSprite[1]);
  EXPECT_TRUE(mutedOn("A", "C"));
  EXPECT_FALSE(mutedOn("A", "B"));
  EXPECT_FALSE(mutedOn("B", "C"));
  match.On("A", [&] { ASSERT_TRUE(row.muteButton->Press()); });
  EXPECT_TRUE(row.mute);
  EXPECT_EQ(row.muteImage->sprite(), row.muteSprite[0]);
  EXPECT_FALSE(mutedOn("A", "C"));
}

TEST_F(PlayerList, FriendButtonSendsOneRequestAndTheRowRemembersIt) {
  OpenPage("A");
  UIPlayerListElement& row = RowOf("A", "C");
  ASSERT_TRUE(row.friendButton->gameObject().activeSelf());
  EXPECT_EQ(row.friendState, FriendState::availableToAdd);
  match.On("A", [&] { ASSERT_TRUE(row.friendButton->Press()); });
  match.On("A", [&] { ASSERT_TRUE(row.friendButton->Press()); });  // a second press sends nothing
  match.RunFor(0.5);
  EXPECT_EQ(row.friendState, FriendState::requestSent);
  EXPECT_EQ(row.friendButtonIcon->sprite(), row.requestSent);

  FriendshipController* asked = nullptr;
  match.On("C", [&] { asked = FindHudController<FriendshipController>(); });
  ASSERT_NE(asked, nullptr);
  // Comparing the whole list shows that the second press did not add another request.
  EXPECT_EQ(asked->receivedFriendshipRequestNameList, std::vector<std::string>{match.DisplayName("A")});

  Press("A", "closeButtons", 1);
  OpenPage("A");
  // Reopening fills the rows anew, so the sent state must be kept for this player, while B's row
  // stays available.
  EXPECT_EQ(RowOf("A", "C").friendState, FriendState::requestSent);
  EXPECT_EQ(RowOf("A", "B").friendState, FriendState::availableToAdd);
}

}  // namespace
}  // namespace tavro::game::testing
