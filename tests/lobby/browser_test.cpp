/*
 * Tests the launcher's room browser as a player uses it: pressing buttons, typing into fields and
 * reading widget texts on simulated devices. Device A does the browsing while B, and sometimes C,
 * hosts the rooms it should see. Room news takes simulated time to reach A, so the tests wait for
 * a listing before they open a mode. Where the widgets cannot tell enough, they read the client
 * state or the event log of a device.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/account/backend.h"
#include "game/account/cool_extension.h"
#include "game/lobby/ads_manager.h"
#include "game/lobby/game_list_element.h"
#include "game/lobby/games.h"
#include "game/lobby/photon_menu.h"
#include "game/lobby/servers_list.h"
#include "game/lobby/servers_list_ui.h"
#include "game/match/game_settings.h"
#include "lobby_test_support.h"
#include "platform/ads/local_advert_simulator.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game::testing {
namespace {

TEST(RoundDurationLabels, NameTheThreeChoicesAndNothingElse) {
  // Only 0 to 2 have labels. 3 and -1 are the nearest values outside, and 240 shows that a large
  // number gets the same dash.
  const std::vector<std::pair<int, const char*>> cases = {{0, "Fast"}, {1, "Normal"}, {2, "Long"},
                                                          {3, "-"},    {-1, "-"},     {240, "-"}};
  for (const auto& [index, label] : cases) EXPECT_EQ(ServersList::GetRoundDuration(index), label) << index;
}

class Browser : public ::testing::Test {
 protected:
  Browser() {
    fixture.AddDevice("A");
    fixture.AddDevice("B");
  }

  // A's launcher shows the rooms of the mode.
  void ChooseMode(const std::string& mode) {
    // Finds the row by the mode's name, so the tests do not depend on the order of the modes.
    ASSERT_TRUE(PressOn(fixture, "A", "gamesList", static_cast<std::size_t>(ModeIndex(fixture, "A", mode))));
  }
  // Waits twice: for B to be in its match and then for A to hear of the room. A failed assertion
  // leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
  void CreateOnB(const std::string& room, MatchRoomOptions options) {
    fixture.Create("B", room, options);
    ASSERT_TRUE(fixture.RunUntil([&] { return fixture.InMatch("B"); }, 5.0));
    ASSERT_TRUE(fixture.RunUntil([&] { return Listed("A", room); }, 3.0));
  }
  // Reads the room list the device has received, not what the browser shows. A room hidden by the
  // kick list still counts as listed, which the kick list test relies on.
  bool Listed(const std::string& device, const std::string& room) const {
    for (const auto& entry : PhotonMenu::RoomListOf(fixture.device(device))) {
      if (entry.name == room) return true;
    }
    return false;
  }
  ServersList& ServersListOf(const std::string& device) { return LauncherPart<ServersList>(fixture, device); }
  void Type(const std::string& device, const std::string& field, const std::string& text) {
    fixture.On(device, [&] {
      auto* input = engine::FindWidget<engine::InputField>(fixture.device(device).world(), field);
      ASSERT_NE(input, nullptr);
      ASSERT_TRUE(input->Edit(text));
    });
  }

  MatchFixture fixture;
};

TEST_F(Browser, ModeRowsCountRoomsAndShowNothingForNone) {
  Games& games = LauncherPart<Games>(fixture, "A");
  // Looks the row up at each call, so the text read is the current one.
  const auto row = [&](const std::string& mode) {
    return games.gamesList[static_cast<std::size_t>(ModeIndex(fixture, "A", mode))].Get();
  };
  fixture.RunFor(1.5);
  // A mode without rooms shows an empty text, not "0".
  EXPECT_EQ(row("Murder")->serversCount->text(), "");
  EXPECT_EQ(row("Murder")->playersCount->text(), "");

  ASSERT_NO_FATAL_FAILURE(CreateOnB("R", Room("Murder", "House")));
  fixture.RunFor(0.5);
  EXPECT_EQ(row("Murder")->serversCount->text(), "1");
  EXPECT_EQ(row("Murder")->playersCount->text(), "1");
  EXPECT_EQ(row("HideAndSeek")->serversCount->text(), "");
  EXPECT_EQ(row("HideAndSeek")->playersCount->text(), "");
  EXPECT_EQ(WidgetTextOf(fixture, "A", "serversCountTotal"), "1");
}

TEST_F(Browser, RoomOfTheChosenModeIsListedAndSelected) {
  MatchRoomOptions options = Room("Murder", "House");
  // Outside the labelled range 0 to 2, so the duration below is expected as "-".
  options.roundDuration = 7;
  options.gameSubMode = "Easy";
  ASSERT_NO_FATAL_FAILURE(CreateOnB("R", options));
  ChooseMode("Murder");
  ServersList& list = ServersListOf("A");
  ASSERT_EQ(list.AllServers.size(), 1u);
  // No row was pressed: opening the mode selects the first room by itself, which fills the details
  // checked below.
  EXPECT_EQ(WidgetTextOf(fixture, "A", "ServerList", 0), "R");
  EXPECT_FALSE(WidgetActiveOn(fixture, "A", "locked"));
  EXPECT_EQ(WidgetTextOf(fixture, "A", "serverName"), "R");
  EXPECT_EQ(WidgetTextOf(fixture, "A", "serverMap"), "House");
  EXPECT_EQ(WidgetTextOf(fixture, "A", "serverPlayers"), "1/10");
  EXPECT_EQ(WidgetTextOf(fixture, "A", "serverMode"), "Easy");
  EXPECT_EQ(WidgetTextOf(fixture, "A", "serverDuration"), "-");
  EXPECT_FALSE(WidgetActiveOn(fixture, "A", "gamesListPanel"));
  const Games& games = LauncherPart<Games>(fixture, "A");
  ASSERT_NE(games.CurrentGameMode(), nullptr);
  // The current mode must be the very object in the games list, and an index of -1 gives null
  // instead of reading outside it.
  EXPECT_EQ(games.CurrentGameMode(), games.GetGameMode(ModeIndex(fixture, "A", "Murder")).get());
  EXPECT_EQ(games.GetGameMode(-1), nullptr);
  // These lookups take no device argument, so they run with A as the current one. An unlisted room
  // gives the text "None".
  fixture.On("A", [] {
    EXPECT_EQ(ServersList::GetTagBuyServerName("R"), "Murder");
    EXPECT_EQ(ServersList::GetTagBuyServerName("Elsewhere"), "None");
  });

  // Another mode lists none of them and offers to create a server.
  ASSERT_TRUE(PressOn(fixture, "A", "openGamesButton"));
  ChooseMode("HideAndSeek");
  EXPECT_TRUE(list.AllServers.empty());
  EXPECT_TRUE(WidgetActiveOn(fixture, "A", "serverListEmpty"));
  EXPECT_FALSE(WidgetActiveOn(fixture, "A", "serverListInfo"));
}

TEST_F(Browser, ConnectWithoutARoomOpensTheCreationPanel) {
  ChooseMode("Murder");
  EXPECT_FALSE(WidgetActiveOn(fixture, "A", "createServerPanel"));
  ASSERT_TRUE(PressOn(fixture, "A", "serverConnect"));
  EXPECT_TRUE(WidgetActiveOn(fixture, "A", "createServerPanel"));
  // Still on the master server, so the press opened the panel without trying to join anything.
  EXPECT_EQ(fixture.client("A").State(), realtime::ClientState::ConnectedToMaster);
}

TEST_F(Browser, KickListHidesEveryRoomOfThatName) {
  // The name is entered before the room exists, which shows that the list works by name and not on
  // a particular room.
  fixture.On("A", [] { CoolExtension::Cool("R"); });
  ASSERT_NO_FATAL_FAILURE(CreateOnB("R", Room("Murder", "House")));
  ChooseMode("Murder");
  EXPECT_TRUE(ServersListOf("A").AllServers.empty());
  EXPECT_TRUE(WidgetActiveOn(fixture, "A", "serverListEmpty"));
}

TEST_F(Browser, PasswordRoomIsJoinedOnlyWithItsPasswordWhichNoLogHolds) {
  const std::string secret = "sesame-42";
  // C never joins the room. It is there so that the log and room list of an outsider are searched
  // too.
  fixture.AddDevice("C");
  MatchRoomOptions options = Room("Murder", "House");
  options.password = secret;
  ASSERT_NO_FATAL_FAILURE(CreateOnB("P", options));
  std::vector<std::string> shown;
  // Records the connection messages, which tell whether a join was started: none while the
  // password is being asked for, one after a text is sent.
  auto watch = fixture.device("A").messages().Subscribe<std::string>(
      "ShowConnection", [&](const std::string& text) { shown.push_back(text); });
  ChooseMode("Murder");
  EXPECT_TRUE(WidgetActiveOn(fixture, "A", "locked"));

  ASSERT_TRUE(PressOn(fixture, "A", "serverConnect"));
  EXPECT_TRUE(WidgetActiveOn(fixture, "A", "serverPasswordPanel"));
  EXPECT_FALSE(WidgetActiveOn(fixture, "A", "serverPasswordError"));
  EXPECT_TRUE(shown.empty());

  // Nothing typed: refused on the spot.
  ASSERT_TRUE(PressOn(fixture, "A", "serverPasswordConfirmButton"));
  EXPECT_TRUE(WidgetActiveOn(fixture, "A", "serverPasswordError"));
  // Events add up over the test, so the wrong password further down is recognised by a count of 2.
  EXPECT_EQ(fixture.Events("A", "password_error").size(), 1u) << fixture.Dump("A");

  // A wrong text: the room service refuses it.
  Type("A", "serverPasswordInput", "open-sesame");
  ASSERT_TRUE(PressOn(fixture, "A", "serverPasswordConfirmButton"));
  EXPECT_EQ(shown, std::vector<std::string>{"CONNECTION"});
  ASSERT_TRUE(fixture.RunUntil([&] { return fixture.Events("A", "password_error").size() == 2; }, 3.0))
      << fixture.Dump("A");
  EXPECT_TRUE(WidgetActiveOn(fixture, "A", "serverPasswordError"));
  // The refused text is cleared, so the next attempt starts from an empty field.
  EXPECT_EQ(WidgetTextOf(fixture, "A", "serverPasswordInput"), "");
  EXPECT_FALSE(fixture.client("A").InRoom());

  Type("A", "serverPasswordInput", secret);
  ASSERT_TRUE(PressOn(fixture, "A", "serverPasswordConfirmButton"));
  EXPECT_TRUE(fixture.RunUntil([&] { return fixture.InMatch("A"); }, 5.0)) << fixture.Dump("A");

  // Searched at the end, when the logs cover the refused attempts and the successful join. The
  // room lists must not carry the password as a property either.
  for (const char* device : {"A", "B", "C"}) {
    EXPECT_EQ(fixture.Dump(device).find(secret), std::string::npos) << device;
    for (const auto& room : PhotonMenu::RoomListOf(fixture.device(device))) {
      for (const auto& [key, value] : room.properties) EXPECT_NE(key, "Pass") << device;
    }
  }
}

TEST_F(Browser, ThePasswordGoesToTheRoomItWasTypedForAfterTheListReorders) {
  fixture.AddDevice("C");
  MatchRoomOptions locked = Room("Murder", "House");
  locked.password = "first-secret";
  ASSERT_NO_FATAL_FAILURE(CreateOnB("P", locked));
  fixture.Create("C", "Q", Room("Murder", "House"));
  ASSERT_TRUE(fixture.RunUntil([&] { return Listed("A", "Q"); }, 5.0));
  ChooseMode("Murder");
  // P is the first row for now; the steps below only mean something if it starts there and then
  // moves.
  ASSERT_EQ(WidgetTextOf(fixture, "A", "ServerList", 0), "P");
  ASSERT_TRUE(PressOn(fixture, "A", "serverConnect"));

  // P closes and opens again: it is listed after Q now, and a rebuild selects row 0.
  fixture.On("B", [&] { fixture.client("B").SetRoomOpen(false); });
  // A must see the room go before it opens again, otherwise the list might never reorder.
  ASSERT_TRUE(fixture.RunUntil([&] { return !Listed("A", "P"); }, 3.0));
  fixture.On("B", [&] { fixture.client("B").SetRoomOpen(true); });
  ASSERT_TRUE(fixture.RunUntil([&] { return Listed("A", "P"); }, 3.0));
  EXPECT_FALSE(WidgetActiveOn(fixture, "A", "serverPasswordPanel")) << "the room went away while the panel was open";

  ASSERT_EQ(WidgetTextOf(fixture, "A", "ServerList", 0), "Q");
  // Row 1 is P now. The password panel is opened for it, and the refresh then moves the selection
  // to Q while the panel waits for its text.
  ASSERT_TRUE(PressOn(fixture, "A", "ServerList", 1));
  ASSERT_TRUE(PressOn(fixture, "A", "serverConnect"));
  ASSERT_TRUE(PressOn(fixture, "A", "updateServerListButton"));  // a rebuild selects row 0 (Q) again
  ASSERT_EQ(WidgetTextOf(fixture, "A", "serverName"), "Q");
  Type("A", "serverPasswordInput", "first-secret");
  ASSERT_TRUE(PressOn(fixture, "A", "serverPasswordConfirmButton"));
  ASSERT_TRUE(fixture.RunUntil([&] { return fixture.client("A").InRoom(); }, 5.0)) << fixture.Dump("A");
  // Joining the selected row would have led to Q; the panel has to remember the room it was opened
  // for.
  EXPECT_EQ(fixture.client("A").CurrentRoom()->name, "P");
}

TEST_F(Browser, AdvertShowsOnEveryOtherPressUnlessTheStarterPackIsOwned) {
  const auto interstitialsShown = [&](const std::string& name) {
    int shown = 0;
    for (const auto& event : fixture.Events(name, "advert")) {
      // Each comparison adds 1 or 0. The default "" keeps an event without these fields from
      // counting.
      shown += event.fields.value("kind", "") == "interstitial" && event.fields.value("stage", "") == "shown";
    }
    return shown;
  };
  for (const std::string name : {"A", "B"}) {
    ASSERT_TRUE(PressOn(fixture, name, "contestAgreeButton"));
    fixture.On(name, [&] {
      // The cast to a reference throws if the device uses another advert service, so the test
      // cannot go on with the wrong one.
      dynamic_cast<ads::LocalAdvertSimulator&>(AdsManager::ServiceOf(fixture.device(name))).SetPlaySeconds(1.0);
    });
  }
  fixture.RunFor(1.0);  // the first interstitials are in
  // Each press waits for the advert before to have played and its replacement to be in.
  for (int press = 0; press < 3; ++press) {
    ASSERT_TRUE(PressOn(fixture, "A", "checkAddButton"));
    // Two seconds cover the one-second advert and the loading of the next.
    fixture.RunFor(2.0);
  }
  // The first and third presses show an advert and the second does not, so three presses give 2.
  EXPECT_EQ(interstitialsShown("A"), 2);

  // Put straight into the inventory without reloading the item lists, so the press itself has to
  // notice the pack.
  fixture.On("B", [] { Backend::Inventory().push_back(backend::ItemInstance{"starter_pack", "deal-1", "", {}}); });
  for (int press = 0; press < 3; ++press) {
    ASSERT_TRUE(PressOn(fixture, "B", "checkAddButton"));
    fixture.RunFor(2.0);
  }
  EXPECT_EQ(interstitialsShown("B"), 0);
}

}  // namespace
}  // namespace tavro::game::testing
