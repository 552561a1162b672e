/*
 * Creates the widget tree of the friends screen and returns pointers to the parts that Friends
 * keeps or binds. Build makes the launcher badge and the main panel, then has three helpers add
 * the list, the requests and the search beneath that panel. Widgets are registered under their
 * field names, and each helper attaches a component holding handles to its part. No clicks are
 * handled here; what should not show at first is switched off as it is built.
 */
#include "game/social/friends_ui.h"

#include "game/match/translate_key.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {
namespace {

FriendsListUI& BuildList(engine::WidgetRegistry& widgets, engine::GameObject& screen) {
  engine::GameObject& panel = widgets.AddObject("listUI", &screen);
  // The component sits on the panel object itself, so Friends can show, hide and test the list
  // through listUI's own game object.
  auto& list = panel.AddComponent<FriendsListUI>();
  list.friendListRoot = widgets.AddObject("friendListRoot", &panel);
  engine::GameObject& empty = widgets.AddObject("friendsListEmptyPanel", &panel);
  list.friendsListEmptyPanel = empty;
  list.friendsListEmptyCategory = widgets.Add<engine::Text>("friendsListEmptyCategory", &panel);
  // The empty-list notices start hidden; otherwise they would show before the first presence
  // answer.
  empty.SetActive(false);
  list.friendsListEmptyCategory->gameObject().SetActive(false);
  return list;
}

FriendsRequestsUI& BuildRequests(engine::WidgetRegistry& widgets, engine::GameObject& screen) {
  engine::GameObject& panel = widgets.AddObject("requestsUI", &screen);
  auto& requests = panel.AddComponent<FriendsRequestsUI>();
  requests.receivedHeader = widgets.AddObject("receivedHeader", &panel);
  requests.recievedRequestsParent = widgets.AddObject("recievedRequestsParent", &panel);
  requests.sentHeader = widgets.AddObject("sentHeader", &panel);
  requests.sentRequestsParent = widgets.AddObject("sentRequestsParent", &panel);
  requests.emptyRequestsPanel = widgets.AddObject("emptyRequestsPanel", &panel);
  // The friends tab is the one open at first, so the request panel starts off and
  // OpenRequestsListButton turns it on.
  panel.SetActive(false);
  return requests;
}

// Lays out the steps of a search as sibling panels: input, waiting and the player found. Friends
// switches between them, so their own flags matter only once the outer panel is shown.
FriendsSearchUI& BuildSearch(engine::WidgetRegistry& widgets, engine::GameObject& screen) {
  engine::GameObject& panel = widgets.AddObject("addFriendPanel", &screen);
  auto& search = panel.AddComponent<FriendsSearchUI>();
  search.addFriendPanel = panel;
  engine::GameObject& step = widgets.AddObject("searchFriendPanel", &panel);
  search.searchFriendPanel = step;
  search.searchFriendInput = widgets.Add<engine::InputField>("searchFriendInput", &step);
  search.searchFriendButton = widgets.Add<engine::Button>("searchFriendButton", &step);
  search.loadAddFriendPanel = widgets.AddObject("loadAddFriendPanel", &panel);
  search.userNotFound = widgets.AddObject("userNotFound", &panel);
  engine::GameObject& profile = widgets.AddObject("profileAddFriendPanel", &panel);
  search.profileAddFriendPanel = profile;
  search.profileImageAddFriend = widgets.Add<engine::Image>("profileImageAddFriend", &profile);
  search.nameAddFriend = widgets.Add<engine::Text>("nameAddFriend", &profile);
  // The notices and both action buttons are children of the profile panel, so they appear only
  // after a player has been found.
  search.searchRequestSent = widgets.AddObject("searchRequestSent", &profile);
  search.searchIsFriend = widgets.AddObject("searchIsFriend", &profile);
  search.sendAddFriendRequestButton = widgets.Add<engine::Button>("sendAddFriendRequestButton", &profile);
  search.openAddFriendProfileButton = widgets.Add<engine::Button>("openAddFriendProfileButton", &profile);
  // Hides the whole search in one go. The inner panels keep their flags, which OpenAddFriendPanel
  // sets anew at each opening.
  panel.SetActive(false);
  return search;
}

}  // namespace

FriendsScreen FriendsScreen::Build(engine::Device& device, engine::GameObject& object) {
  auto& widgets = engine::WidgetRegistry::On(object);
  FriendsScreen screen;

  // The launcher's badge of friends online, outside the screen.
  screen.onlineFriendsButton = &widgets.AddObject("onlineFriendsButton");
  // A child of the badge button, so the number disappears together with it when nobody is online.
  screen.onlineFriendsCount = &widgets.Add<engine::Text>("onlineFriendsCount", screen.onlineFriendsButton);
  screen.onlineFriendsButtonEmpty = &widgets.AddObject("onlineFriendsButtonEmpty");
  // Starts in the state for zero friends online, with the empty variant showing, until
  // LoadFriendsStatus has counted.
  screen.onlineFriendsButton->SetActive(false);

  engine::GameObject& panel = widgets.AddObject("friendsPanel");
  auto& ui = panel.AddComponent<FriendsUI>();
  screen.ui = &ui;
  ui.friendsHeader = widgets.Add<engine::Text>("friendsHeader", &panel);
  ui.friendsHeader->SetText(TranslateKey(device, "Friends"));
  // The header text doubles as the tab button: the button is added to the same object, so Friends
  // recolours and listens to one widget.
  ui.friendsTabButton = ui.friendsHeader->gameObject().AddComponent<engine::Button>();
  ui.friendsCounter = widgets.Add<engine::Text>("friendsCounter", &panel);
  ui.requestsHeader = widgets.Add<engine::Text>("requestsHeader", &panel);
  ui.requestsHeader->SetText(TranslateKey(device, "REQUESTS"));
  ui.requestsTabButton = ui.requestsHeader->gameObject().AddComponent<engine::Button>();
  ui.requestsCountLabel = widgets.Add<engine::Text>("requestsCountLabel", &panel);
  ui.friendsFilter = widgets.Add<engine::Dropdown>("friendsFilter", &panel);
  // The order is a contract with FriendsUI::Filter, since the selected index is cast to it: 0 is
  // all, 1 online, 2 in game and 3 offline. Reordering the options without the enum would filter
  // by the wrong state.
  ui.friendsFilter->AddOptions(std::vector<std::string>{TranslateKey(device, "ALL"), TranslateKey(device, "ONLINE"),
                                                        TranslateKey(device, "IN-GAME"),
                                                        TranslateKey(device, "OFFLINE")});
  ui.addFriendButton = widgets.Add<engine::Button>("addFriendButton", &panel);
  ui.listUI = BuildList(widgets, panel);
  ui.requestsUI = BuildRequests(widgets, panel);
  screen.searchUI = &BuildSearch(widgets, panel);

  screen.friendDeletePopup = &widgets.AddObject("friendDeletePopup", &panel);
  screen.friendDeleteText = &widgets.Add<engine::Text>("friendDeleteText", screen.friendDeletePopup);
  // Confirm and cancel are handed back only so that Friends::Create can subscribe to them.
  screen.friendDeleteConfirm = &widgets.Add<engine::Button>("friendDeleteConfirm", screen.friendDeletePopup);
  screen.friendDeleteCancel = &widgets.Add<engine::Button>("friendDeleteCancel", screen.friendDeletePopup);
  screen.friendDeletePopup->SetActive(false);

  // Lies under the friends panel, so raising the overlay has no visible effect while the screen is
  // closed.
  screen.loadingProfile = &widgets.AddObject("loadingProfile", &panel);
  screen.loadingProfile->SetActive(false);
  // Switched off last, once its children exist; OpenFriendsPanel turns it on.
  panel.SetActive(false);
  return screen;
}

}  // namespace tavro::game
