/*
 * Drives the friends screen on several fixture devices through its panels, inputs and buttons, and
 * checks the rows, counters, presence texts, avatars and profile it shows. Helpers run code on one
 * device through fixture.On and, where a backend answer is needed, step time afterwards. A device
 * is not assumed to know what another one did, so the tests reload or reopen its screen before
 * looking, and the order of those calls matters. Several tests start from a friendship made by
 * BecomeFriends.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/account/backend.h"
#include "game/social/avatar_manager.h"
#include "game/social/friends.h"
#include "game/social/friends_list_element.h"
#include "game/social/friends_request_element.h"
#include "game/social/friends_ui.h"
#include "game/social/profile.h"
#include "match_fixture.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_query.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"
#include "platform/realtime/realtime_client.h"
#include "tests/support/test_pictures.h"

namespace tavro::game::testing {
namespace {

// GoogleTest builds a new object of this class for each test, so each starts with its own three
// devices and no friendships left from another test.
class FriendsLauncher : public ::testing::Test {
 protected:
  FriendsLauncher() {
    for (const char* name : {"A", "B", "C"}) fixture.AddDevice(name);
  }

  // Throws instead of returning null, so a missing screen ends the test with the device's name and
  // callers can use the reference unchecked.
  Friends& ScreenOf(const std::string& device) {
    Friends* screen = fixture.device(device).world().FindObjectOfType<Friends>(true);
    if (screen == nullptr) throw std::runtime_error(device + " has no friends screen");
    return *screen;
  }
  // The backend call takes no device and answers for the one it runs on, so it has to go through
  // fixture.On.
  std::string IdOf(const std::string& device) {
    std::string id;
    fixture.On(device, [&] { id = Backend::GetPlayerId(); });
    return id;
  }
  // Runs fn on the device and steps until the backend answered.
  void OnAndSettle(const std::string& device, const std::function<void()>& fn) {
    fixture.On(device, fn);
    fixture.RunFor(0.5);
  }
  // Fetches the lists again on one device. Requests and removals made on another device are looked
  // at only after this.
  void Reload(const std::string& device) {
    OnAndSettle(device, [&] { ScreenOf(device).UpdateFriendsList(); });
  }
  void Open(const std::string& device) {
    fixture.On(device, [&] { ScreenOf(device).OpenFriendsPanel(); });
    fixture.RunFor(0.5);
  }
  // Steps no time, unlike Open. It shows what the screen has already loaded, so a Reload must come
  // first when another device may have changed the requests.
  void OpenRequests(const std::string& device) {
    fixture.On(device, [&] { ScreenOf(device).OpenRequestsListButton(); });
  }
  // Gives false for a null button as well as for a press that was not taken. Time is stepped in
  // both cases, so on return the effect of a press that was taken can be checked.
  bool Press(const std::string& device, engine::Button* button) {
    bool taken = false;
    fixture.On(device, [&] { taken = button != nullptr && button->Press(); });
    fixture.RunFor(0.5);
    return taken;
  }
  // The visible request rows of the device as "name:received" or "name:sent".
  std::vector<std::string> RequestRows(const std::string& device) {
    std::vector<std::string> rows;
    for (const auto& row : ScreenOf(device).requestListElements) {
      // Rows are hidden and reused, so a row object in the list does not mean that a request is on
      // show.
      if (!row || !row->gameObject().activeSelf()) continue;
      // The row's object carries the other player's display name, and the received panel is active
      // only for incoming requests.
      rows.push_back(row->gameObject().name() + (row->receivedPanel->activeSelf() ? ":received" : ":sent"));
    }
    return rows;
  }
  // The friend rows the device shows, by name.
  std::vector<std::string> FriendRows(const std::string& device) {
    std::vector<std::string> rows;
    for (const auto& row : ScreenOf(device).friendListElements) {
      // Friend rows are told apart by their name label, not by the object's name as request rows
      // are.
      if (row && row->gameObject().activeSelf()) rows.push_back(row->name->text());
    }
    return rows;
  }
  // Passes over hidden rows and gives null when the friend is not on show, for example because the
  // filter leaves the friend out.
  FriendListElement* RowOf(const std::string& device, const std::string& friendDevice) {
    for (const auto& row : ScreenOf(device).friendListElements) {
      if (row && row->gameObject().activeSelf() && row->name->text() == fixture.DisplayName(friendDevice)) {
        return row.Get();
      }
    }
    return nullptr;
  }
  // Also finds hidden rows, unlike RowOf. A result that is not null therefore does not prove that
  // the request is visible; RequestRows tells that.
  RequestListElement* RequestRowOf(const std::string& device, const std::string& otherDevice) {
    for (const auto& row : ScreenOf(device).requestListElements) {
      if (row && row->gameObject().name() == fixture.DisplayName(otherDevice)) return row.Get();
    }
    return nullptr;
  }
  // Types the name and presses the search button. The press also steps half a second, so the
  // result or the not-found message can be checked on return.
  void Search(const std::string& device, const std::string& name) {
    Friends& screen = ScreenOf(device);
    fixture.On(device, [&] {
      screen.OpenAddFriendPanel();
      ASSERT_TRUE(screen.searchUI->searchFriendInput->Edit(name));
    });
    ASSERT_TRUE(Press(device, screen.searchUI->searchFriendButton.Get()));
  }
  // A asks B through the search, B accepts in its request list.
  void BecomeFriends(const std::string& a, const std::string& b) {
    Open(a);
    Search(a, fixture.DisplayName(b));
    ASSERT_TRUE(Press(a, ScreenOf(a).searchUI->sendAddFriendRequestButton.Get()));
    Open(b);
    // Must come after A's request has gone out, because the row with the accept button appears in
    // B's list through this reload.
    Reload(b);
    OpenRequests(b);
    ASSERT_TRUE(Press(b, RequestRowOf(b, a)->acceptButton.Get()));
    // Tells A's screen about the acceptance, which happened on B's device.
    Reload(a);
  }

  MatchFixture fixture;
};

// Follows one request through its whole life: sent by A, counted and accepted by B, shown as a
// friend on both screens, and finally removed by B.
TEST_F(FriendsLauncher, RequestAcceptAndRemoveShowTheRowsOnBothSides) {
  const std::string a = fixture.DisplayName("A");
  const std::string b = fixture.DisplayName("B");
  Open("A");
  Search("A", b);
  const FriendsSearchUI& search = *ScreenOf("A").searchUI;
  EXPECT_TRUE(search.profileAddFriendPanel->activeSelf());
  EXPECT_EQ(search.nameAddFriend->text(), b);
  EXPECT_FALSE(search.searchRequestSent->activeSelf());
  ASSERT_TRUE(Press("A", search.sendAddFriendRequestButton.Get()));
  EXPECT_TRUE(search.searchRequestSent->activeSelf());
  OpenRequests("A");
  EXPECT_EQ(RequestRows("A"), std::vector<std::string>{b + ":sent"});
  EXPECT_EQ(ScreenOf("A").ui->requestsCountLabel->text(), "") << "an outgoing request is not counted";

  Open("B");
  Reload("B");
  EXPECT_EQ(ScreenOf("B").ui->requestsCountLabel->text(), "+1");
  OpenRequests("B");
  EXPECT_EQ(RequestRows("B"), std::vector<std::string>{a + ":received"});
  EXPECT_TRUE(ScreenOf("B").ui->requestsUI->receivedHeader->activeSelf());
  EXPECT_FALSE(ScreenOf("B").ui->requestsUI->sentHeader->activeSelf());
  ASSERT_TRUE(Press("B", RequestRowOf("B", "A")->acceptButton.Get()));
  EXPECT_FALSE(ScreenOf("B").loadingProfile->activeSelf()) << "the reload ends the busy overlay";
  EXPECT_TRUE(RequestRows("B").empty());
  EXPECT_TRUE(ScreenOf("B").ui->requestsUI->emptyRequestsPanel->activeSelf());

  Reload("A");
  Open("A");
  Open("B");
  EXPECT_EQ(FriendRows("A"), std::vector<std::string>{b});
  EXPECT_EQ(FriendRows("B"), std::vector<std::string>{a});
  EXPECT_EQ(ScreenOf("A").ui->friendsCounter->text(), "1 / 1");

  // Searching a friend shows the is-friend part.
  Search("B", a);
  EXPECT_TRUE(ScreenOf("B").searchUI->searchIsFriend->activeSelf());

  // B removes A through the confirmation pop-up.
  fixture.On("B", [&] { RowOf("B", "A")->DeleteFriend(); });
  EXPECT_EQ(ScreenOf("B").friendDeleteText->text(), "Do you really want to delete <b>" + a + "</b> ?");
  fixture.On("B", [&] { ScreenOf("B").DeleteFriend(); });
  fixture.RunFor(0.5);
  Reload("A");
  EXPECT_TRUE(FriendRows("A").empty());
  EXPECT_TRUE(FriendRows("B").empty());
  EXPECT_EQ(ScreenOf("A").ui->friendsCounter->text(), "0 / 0");
}

// Two requests to B end in different ways: B declines the one from A, and C withdraws its own.
TEST_F(FriendsLauncher, DeclinedAndWithdrawnRequestsLeaveNothingOnEitherSide) {
  const std::string bId = IdOf("B");
  // Sent straight to the backend, so neither sender needs an open screen. B sees them only after
  // the reload below.
  OnAndSettle("A", [&] { Backend::SendFriendshipRequest(bId); });
  OnAndSettle("C", [&] { Backend::SendFriendshipRequest(bId); });
  Open("B");
  Reload("B");
  OpenRequests("B");
  EXPECT_EQ(RequestRows("B").size(), 2u);
  EXPECT_EQ(ScreenOf("B").ui->requestsCountLabel->text(), "+2");

  ASSERT_TRUE(Press("B", RequestRowOf("B", "A")->declineButton.Get()));
  Open("C");
  OpenRequests("C");
  ASSERT_TRUE(Press("C", RequestRowOf("C", "B")->deleteButton.Get()));
  EXPECT_TRUE(RequestRows("C").empty());

  // Neither A nor B acted last on its own list: A's request was declined by B, and C's withdrawal
  // happened on C's device. Both lists are fetched again before they are checked.
  Reload("A");
  Reload("B");
  OpenRequests("A");
  OpenRequests("B");
  EXPECT_TRUE(RequestRows("A").empty());
  EXPECT_TRUE(RequestRows("B").empty());
  EXPECT_EQ(ScreenOf("B").ui->requestsCountLabel->text(), "");
}

// Takes A through three states as B sees them: online in the launcher, inside a match with a room
// to join, and disconnected.
TEST_F(FriendsLauncher, PresenceShowsOnlineInAMatchWithItsRoomAndOffline) {
  ASSERT_NO_FATAL_FAILURE(BecomeFriends("A", "B"));
  Open("B");
  // This pointer is kept while presence changes, which works because a redraw reuses the friend's
  // row.
  FriendListElement* row = RowOf("B", "A");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->status->text(), "Online");
  EXPECT_FALSE(row->button->gameObject().activeSelf());
  EXPECT_EQ(ScreenOf("B").onlineFriendsCount->text(), "1");

  fixture.Create("A", "Friendly", Room("Murder", "House"));
  ASSERT_TRUE(fixture.RunUntil([&] { return fixture.InMatch("A"); }, 5.0));
  // The open screen asks for presence again by itself.
  ASSERT_TRUE(
      fixture.RunUntil([&] { return row->button->gameObject().activeSelf(); }, Friends::kPresenceRefreshSeconds + 1.0));
  EXPECT_EQ(row->status->text(), "In-Game : Murder");
  EXPECT_EQ(row->serverNameText->text(), "Friendly");

  // Joins through the row alone, so the room B ends up in shows that the button led to A's room.
  ASSERT_TRUE(Press("B", row->button.Get()));
  ASSERT_TRUE(fixture.RunUntil([&] { return fixture.InMatch("B"); }, 5.0));
  EXPECT_EQ(fixture.client("B").CurrentRoom()->name, "Friendly");

  // A drops its connection while B leaves in the ordinary way. B must be back in the lobby before
  // its friends screen is opened again.
  fixture.client("A").Disconnect();
  fixture.client("B").LeaveRoom();
  ASSERT_TRUE(fixture.RunUntil([&] { return fixture.client("B").InLobby(); }, 10.0));
  fixture.RunFor(1.0);
  Open("B");
  // Looked up again, since B has been through a match since the first lookup.
  row = RowOf("B", "A");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->status->text(), "Offline");
  EXPECT_FALSE(row->button->gameObject().activeSelf());
  EXPECT_TRUE(ScreenOf("B").onlineFriendsButtonEmpty->activeSelf());
}

TEST_F(FriendsLauncher, JoiningAFriendsLockedRoomAsksForThePassword) {
  ASSERT_NO_FATAL_FAILURE(BecomeFriends("A", "B"));
  MatchRoomOptions options = Room("Murder", "House");
  // The only difference from a room that can be joined straight from the row.
  options.password = "letmein";
  fixture.Create("A", "Locked", options);
  ASSERT_TRUE(fixture.RunUntil([&] { return fixture.InMatch("A"); }, 5.0));
  Open("B");
  FriendListElement* row = RowOf("B", "A");
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(Press("B", row->button.Get()));
  // Looks the widget up by name on each use, so the panel, input and button are found as they are
  // at that moment.
  const auto widget = [&](const char* field) { return engine::FindWidget(fixture.device("B").world(), field); };
  EXPECT_TRUE(engine::WidgetActive(widget("serverPasswordPanel")));
  // Entering the right password completes the join that the row's button began; B names no room a
  // second time.
  fixture.On("B", [&] {
    ASSERT_TRUE(widget("serverPasswordInput").As<engine::InputField>()->Edit("letmein"));
    ASSERT_TRUE(engine::PressWidget(widget("serverPasswordConfirmButton")));
  });
  ASSERT_TRUE(fixture.RunUntil([&] { return fixture.InMatch("B"); }, 5.0));
}

// Puts made-up presence into the screen and redraws, so the filter is tested without real matches
// or disconnects. The empty texts show what the filter values mean: 1 keeps online friends, 2
// those in a game and 3 those offline. A friend in a room falls under 2 and not under 1, although
// the online flag is set as well.
TEST_F(FriendsLauncher, TheFilterListsEachPresenceInItsCategory) {
  ASSERT_NO_FATAL_FAILURE(BecomeFriends("A", "B"));
  Open("B");
  Friends& screen = ScreenOf("B");
  const std::string a = fixture.DisplayName("A");
  struct Case {
    bool online, inRoom;
    int filter;
    bool listed;
    // Null where the friend is listed; then only the hiding of the empty label is checked, not its
    // text.
    const char* emptyText;
  };
  const std::vector<Case> cases = {
      {true, false, 0, true, nullptr},
      {true, false, 1, true, nullptr},
      {true, true, 1, false, "NO FRIENDS\nONLINE"},
      {true, true, 2, true, nullptr},
      {true, false, 2, false, "NO FRIENDS\nIN-GAME"},
      {false, false, 3, true, nullptr},
      {true, false, 3, false, "NO FRIENDS\nOFFLINE"},
  };
  for (const auto& c : cases) {
    // List, filter and redraw are set in one go, and no time is stepped before the checks.
    // Otherwise the screen's own presence refresh could replace the made-up friend.
    fixture.On("B", [&] {
      screen.friends = {realtime::FriendInfo{a, c.online, c.inRoom, c.inRoom ? "Gone" : ""}};
      screen.ui->friendsFilter->SetValue(c.filter);
      screen.DrawFriendsList();
    });
    const std::string label = "filter " + std::to_string(c.filter) + " online " + std::to_string(c.online) +
                              " in room " + std::to_string(c.inRoom);
    EXPECT_EQ(FriendRows("B").size(), c.listed ? 1u : 0u) << label;
    EXPECT_EQ(screen.ui->listUI->friendsListEmptyCategory->gameObject().activeSelf(), !c.listed) << label;
    if (c.emptyText != nullptr) {
      EXPECT_EQ(screen.ui->listUI->friendsListEmptyCategory->text(), c.emptyText) << label;
    }
  }
  EXPECT_EQ(screen.friendListElements.size(), 1u) << "each redraw reuses the friend's row";
  // A friend in a room the lobby does not list reads as online, without a join button.
  fixture.On("B", [&] {
    screen.ui->friendsFilter->SetValue(0);
    screen.friends = {realtime::FriendInfo{a, true, true, "Gone"}};
    screen.DrawFriendsList();
  });
  EXPECT_EQ(RowOf("B", "A")->status->text(), "Online");
  EXPECT_FALSE(RowOf("B", "A")->button->gameObject().activeSelf());
}

TEST_F(FriendsLauncher, SearchingANameNobodyHasShowsNotFound) {
  Open("A");
  Search("A", "nobody-has-this-name");
  const FriendsSearchUI& search = *ScreenOf("A").searchUI;
  // The search ends back on its input panel, with the message shown and neither the loading panel
  // nor a profile left open.
  EXPECT_TRUE(search.userNotFound->activeSelf());
  EXPECT_TRUE(search.searchFriendPanel->activeSelf());
  EXPECT_FALSE(search.loadAddFriendPanel->activeSelf());
  EXPECT_FALSE(search.profileAddFriendPanel->activeSelf());
}

// B's request is already waiting when A presses the add button. The result must be a friendship at
// once, with no accept step in between.
TEST_F(FriendsLauncher, AddingAPlayerWhoAlreadyAskedAcceptsInstead) {
  const std::string aId = IdOf("A");
  OnAndSettle("B", [&] { Backend::SendFriendshipRequest(aId); });
  Open("A");
  Reload("A");
  Search("A", fixture.DisplayName("B"));
  ASSERT_TRUE(Press("A", ScreenOf("A").searchUI->sendAddFriendRequestButton.Get()));
  EXPECT_TRUE(ScreenOf("A").searchUI->searchIsFriend->activeSelf());
  Reload("B");
  bool friends = false;
  // Asked on B's device, so it confirms the friendship from the other side and not just what A's
  // panel shows.
  fixture.On("B", [&] { friends = Backend::IsFriend(aId); });
  EXPECT_TRUE(friends);
}

TEST_F(FriendsLauncher, AnUploadedAvatarShowsInTheSearchTheRequestRowAndTheFriendRow) {
  constexpr double kAvatarTimeout = 10.0;
  fixture.On("B", [] { Backend::UploadAvatar(testing_pictures::EncodePicture(64, 64)); });
  std::string url;
  // The address stays empty until the upload has gone through, so it is polled on B's own device.
  // The sprite name below is derived from it and needs the final value.
  ASSERT_TRUE(fixture.RunUntil(
      [&] {
        fixture.On("B", [&] { url = Backend::GetPlayerAvatarURL(); });
        return !url.empty();
      },
      kAvatarTimeout));
  const std::string picture = AvatarManager::SpriteOf(url);
  // Waits for the picture instead of checking once, because a row can appear before its avatar has
  // arrived. The handle is tested at each step, so an empty one counts as not showing yet.
  const auto shows = [&](const engine::Handle<engine::Image>& image) {
    return fixture.RunUntil([&] { return image && image->sprite() == picture; }, kAvatarTimeout);
  };

  Open("A");
  Search("A", fixture.DisplayName("B"));
  EXPECT_TRUE(shows(ScreenOf("A").searchUI->profileImageAddFriend)) << "the search result";
  ASSERT_TRUE(Press("A", ScreenOf("A").searchUI->sendAddFriendRequestButton.Get()));
  OpenRequests("A");
  ASSERT_NE(RequestRowOf("A", "B"), nullptr);
  EXPECT_TRUE(shows(RequestRowOf("A", "B")->avatar)) << "the sent request's row";

  Open("B");
  Reload("B");
  OpenRequests("B");
  ASSERT_NE(RequestRowOf("B", "A"), nullptr);
  ASSERT_TRUE(Press("B", RequestRowOf("B", "A")->acceptButton.Get()));
  Reload("A");
  Open("A");
  Open("B");
  ASSERT_NE(RowOf("A", "B"), nullptr);
  EXPECT_TRUE(shows(RowOf("A", "B")->icon)) << "the friend row";
  ASSERT_NE(RowOf("B", "A"), nullptr);
  EXPECT_EQ(RowOf("B", "A")->icon->sprite(), AvatarManager::Instance(fixture.device("B"))->emptyAvatar)
      << "a player without an avatar keeps the placeholder";
}

// Opens the profile from A's row for B and compares it with the id and name that B's own device
// gives, so a profile of the wrong player is noticed.
TEST_F(FriendsLauncher, AFriendsRowOpensThatPlayersProfile) {
  BecomeFriends("A", "B");
  FriendListElement* row = RowOf("A", "B");
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(Press("A", row->profileButton.Get()));
  const Profile* profile = Profile::Instance(fixture.device("A"));
  ASSERT_NE(profile, nullptr);
  EXPECT_TRUE(profile->IsOpen());
  // The result is optional; the ASSERT keeps the lines below from reading an empty one.
  ASSERT_TRUE(profile->getResult.has_value());
  EXPECT_EQ(profile->getResult->playerId, IdOf("B"));
  EXPECT_EQ(profile->getResult->displayName, fixture.DisplayName("B"));
}

}  // namespace
}  // namespace tavro::game::testing
