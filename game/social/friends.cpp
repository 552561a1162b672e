/*
 * Joins two sources into one screen: the backend's cache of friends and requests, and the room
 * service's answer about who is online or in a room. A finished backend load starts a presence
 * lookup, whose answer arrives in OnFriendListUpdate, replaces friends, and redraws the visible
 * rows and the online badge. Rows are pooled: a redraw hides them, then shows and refills those
 * found by object name and creates the missing ones. Backend and realtime subscriptions last while
 * the component is enabled, whereas the button subscriptions are made once in Create.
 */
#include "game/social/friends.h"
#include "game/social/avatar_manager.h"

#include <algorithm>

#include <fmt/format.h>

#include "game/account/backend.h"
#include "game/lobby/photon_menu.h"
#include "game/lobby/servers_list.h"
#include "game/match/realtime_access.h"
#include "game/match/translate_key.h"
#include "game/social/friends_list_element.h"
#include "game/social/friends_request_element.h"
#include "game/social/friends_ui.h"
#include "game/social/profile.h"
#include "platform/backend/backend_client.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

// Colour of the selected tab's header; the other tab takes disabledColor.
constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
// Name of the repeating lookup. The same key must be used to schedule and to cancel it, or it
// would go on after the panel closes.
constexpr std::string_view kPresenceRefresh = "presence";

// Whether a presence record passes the list's filter value.
bool PassesFilter(const realtime::FriendInfo& record, int filter) {
  // The dropdown index is cast straight to the enum, so the enum values must follow the order in
  // which FriendsScreen::Build adds the options.
  switch (static_cast<FriendsUI::Filter>(filter)) {
    // The categories do not overlap: a friend who is online and in a room passes inGame but not
    // online.
    case FriendsUI::Filter::online: return record.isOnline && !record.isInRoom;
    case FriendsUI::Filter::inGame: return record.isInRoom;
    case FriendsUI::Filter::offline: return !record.isOnline;
    case FriendsUI::Filter::all: break;
  }
  // Reached for the unfiltered list and for an index that matches no enum value, so an unknown
  // filter hides nobody.
  return true;
}

// Translation key that names the filter in the empty-list message, or null when the filter names
// no category.
const char* EmptyCategoryKey(int filter) {
  switch (static_cast<FriendsUI::Filter>(filter)) {
    case FriendsUI::Filter::online: return "ONLINE";
    case FriendsUI::Filter::inGame: return "IN-GAME";
    case FriendsUI::Filter::offline: return "OFFLINE";
    case FriendsUI::Filter::all: break;
  }
  return nullptr;
}

}  // namespace

// The widget handles are copied before BindButtons runs, because it dereferences ui and searchUI
// without a check.
Friends& Friends::Create(engine::Device& device, engine::GameObject* parent, engine::Handle<ServersList> browser) {
  engine::GameObject& root = device.CreateObject("Friends", parent);
  auto& screen = root.AddComponent<Friends>();
  const FriendsScreen widgets = FriendsScreen::Build(device, root);
  screen.serversList = std::move(browser);
  screen.ui = widgets.ui;
  screen.searchUI = widgets.searchUI;
  screen.friendDeletePopup = widgets.friendDeletePopup;
  screen.friendDeleteText = widgets.friendDeleteText;
  screen.loadingProfile = widgets.loadingProfile;
  screen.onlineFriendsCount = widgets.onlineFriendsCount;
  screen.onlineFriendsButton = widgets.onlineFriendsButton;
  screen.onlineFriendsButtonEmpty = widgets.onlineFriendsButtonEmpty;
  // The two popup buttons are bound here because their pointers exist only in the local widgets
  // struct and are not kept as fields.
  screen.buttons_.push_back(widgets.friendDeleteConfirm->onClick.Subscribe([&screen] { screen.DeleteFriend(); }));
  screen.buttons_.push_back(
      widgets.friendDeleteCancel->onClick.Subscribe([&screen] { screen.CloseDeleteFriendPopup(); }));
  screen.BindButtons();
  return screen;
}

void Friends::BindButtons() {
  buttons_.push_back(ui->friendsTabButton->onClick.Subscribe([this] { OpenFriendsListButton(); }));
  buttons_.push_back(ui->requestsTabButton->onClick.Subscribe([this] { OpenRequestsListButton(); }));
  buttons_.push_back(ui->addFriendButton->onClick.Subscribe([this] { OpenAddFriendPanel(); }));
  // The new index is ignored because SpawnListElements reads the dropdown itself.
  buttons_.push_back(ui->friendsFilter->onValueChanged.Subscribe([this](int) { DrawFriendsList(); }));
  buttons_.push_back(searchUI->searchFriendButton->onClick.Subscribe([this] { SearchFriendButton(); }));
  buttons_.push_back(searchUI->sendAddFriendRequestButton->onClick.Subscribe([this] { SendAddFriendRequest(); }));
  buttons_.push_back(searchUI->openAddFriendProfileButton->onClick.Subscribe([this] { OpenAddFriendProfile(); }));
}

Friends* Friends::Instance() { return engine::Device::Current().world().FindObjectOfType<Friends>(true); }

void Friends::OnEnable() {
  // The lookup starts before the loading overlay goes. With no friends left it redraws at once;
  // otherwise the rows change when the presence answer comes.
  subscriptions_.push_back(Backend::OnCompleteLoadFriends().Subscribe([this] {
    StartLoadPhotonFriends();
    StopRequestLoading();
  }));
  // A failed request must also end the loading state, or the overlay raised by StartRequestLoading
  // would stay up.
  subscriptions_.push_back(Backend::OnFriendRequestError().Subscribe([this] { StopRequestLoading(); }));
  // Redraws from the presence records already held, without a new lookup.
  subscriptions_.push_back(device().messages().Subscribe("OnUpdateFriendsList", [this] {
    if (ListPanelActive()) SpawnListElements();
  }));
  if (auto* client = RealtimeOf(device())) {
    realtimeNotices_ = client->AddCallbackTarget(*this);
    // Back from a match the lobby may already be joined: the list is loaded now.
    if (client->InLobby()) LoadFriends();
  }
}

// Undoes what OnEnable registered and stops the repeating lookup. The subscriptions in buttons_
// stay, since Create makes them only once and enabling again would not restore them.
void Friends::OnDisable() {
  subscriptions_.clear();
  realtimeNotices_.Reset();
  CancelInvoke(kPresenceRefresh);
}

void Friends::OnJoinedLobby() { LoadFriends(); }

// --- Opening and closing ------------------------------------------------------

void Friends::OpenFriendsPanel() {
  if (!ui) return;
  // Activated first because ListPanelActive looks at the whole parent chain; while this panel is
  // off, a presence answer would not redraw the rows.
  ui->gameObject().SetActive(true);
  LoadPhotonFriends();
  OpenFriendsListButton();
  // Shows the last known answer at once, so the list is not blank while the lookup just started is
  // still pending.
  SpawnListElements();
  // Cancelling first keeps a second opening from leaving two repeats running side by side.
  CancelInvoke(kPresenceRefresh);
  // The first repeat waits a full interval because a lookup was already made above: with 5
  // seconds, lookups fall at about 0, 5 and 10.
  InvokeRepeating(
      std::string(kPresenceRefresh), [this] { LoadPhotonFriends(); }, kPresenceRefreshSeconds, kPresenceRefreshSeconds);
}

// Stops only the repeat. An answer that comes later still updates friends and the badge, but draws
// no rows.
void Friends::CloseFriendsPanel() {
  CancelInvoke(kPresenceRefresh);
  if (ui) ui->gameObject().SetActive(false);
}

bool Friends::IsOpen() const { return ui && ui->gameObject().activeSelf(); }

// Tests the hierarchy rather than the panel's own flag, which stays set when the whole screen is
// closed over an open friends tab.
bool Friends::ListPanelActive() const { return ui && ui->listUI && ui->listUI->gameObject().activeInHierarchy(); }

// --- Presence -----------------------------------------------------------------

void Friends::LoadFriends() { Backend::LoadFriends(); }

void Friends::StartLoadPhotonFriends() {
  if (Backend::GetFriendsCount() != 0) {
    LoadPhotonFriends();
    return;
  }
  // Nobody left to look up: the last answer would keep showing removed friends.
  friends.clear();
  // No lookup is made in this case, so no answer will come to refresh the badge and the rows; both
  // are done here instead.
  LoadFriendsStatus();
  if (ListPanelActive()) SpawnListElements();
}

// Only sends the question; the result comes back later through OnFriendListUpdate. It does nothing
// when the backend has no friends or there is no realtime client.
void Friends::LoadPhotonFriends() {
  if (Backend::GetFriendsCount() <= 0) return;
  if (auto* client = RealtimeOf(device())) client->FindFriends(Backend::GetFriendsNames());
}

void Friends::OnFriendListUpdate(const std::vector<realtime::FriendInfo>& list) {
  // The answer replaces the old list whole and is not merged, so a friend missing from it also
  // leaves the screen at the next redraw.
  friends = list;
  if (ListPanelActive()) SpawnListElements();
  LoadFriendsStatus();
}

// Splits friends into two lists that share no record and leaves out those offline. With 5 records,
// of which 2 are offline and 1 is in a room, friendsOnline gets 2, friendsInGame gets 1 and the
// badge shows 3.
void Friends::LoadFriendsStatus() {
  friendsOnline.clear();
  friendsInGame.clear();
  for (const auto& record : friends) {
    if (!record.isOnline) continue;
    (record.isInRoom ? friendsInGame : friendsOnline).push_back(record);
  }
  const std::size_t n = friendsOnline.size() + friendsInGame.size();
  if (onlineFriendsCount) onlineFriendsCount->SetText(std::to_string(n));
  // The two badge objects exclude each other: one shows for a count above zero, the other for
  // zero.
  engine::SetActive(onlineFriendsButton, n > 0);
  engine::SetActive(onlineFriendsButtonEmpty, n == 0);
}

// --- The friend list ----------------------------------------------------------

void Friends::DrawFriendsList() { SpawnListElements(); }

void Friends::UpdateFriendsList() { LoadFriends(); }

void Friends::SpawnListElements() {
  if (!ui || !ui->listUI) return;
  FriendsListUI& list = *ui->listUI;
  // Rows are hidden, not destroyed, and InstantiateFriendListElement turns the needed ones back
  // on. A friend who is filtered out or removed simply keeps a hidden row.
  for (const auto& row : friendListElements) {
    if (row) row->gameObject().SetActive(false);
  }
  // Must be reset before the loop below, which counts through InstantiateFriendListElement.
  friendsCount = 0;
  engine::SetActive(list.friendsListEmptyPanel, false);
  if (list.friendsListEmptyCategory) list.friendsListEmptyCategory->gameObject().SetActive(false);

  // Without a dropdown the filter falls back to index 0, the first option.
  const int filter = ui->friendsFilter ? ui->friendsFilter->value() : 0;
  for (const auto& record : friends) {
    if (PassesFilter(record, filter)) InstantiateFriendListElement(record);
  }
  if (friendsCount == 0 && list.friendsListEmptyCategory) {
    if (const char* category = EmptyCategoryKey(filter)) {
      list.friendsListEmptyCategory->SetText(TranslateKey(device(), "NO FRIENDS") + "\n" +
                                             TranslateKey(device(), category));
    }
    list.friendsListEmptyCategory->gameObject().SetActive(true);
  }
  // Shown against total: when the online filter passes 2 of 7 friends, this reads "2 / 7".
  if (ui->friendsCounter) ui->friendsCounter->SetText(fmt::format("{} / {}", friendsCount, Backend::GetFriendsCount()));
}

void Friends::InstantiateFriendListElement(const realtime::FriendInfo& record) {
  ++friendsCount;
  // Looks for a pooled row by object name, which SetupElement set to the user id. A reused row
  // keeps the display name, id and avatar from its creation; only its presence is refreshed.
  for (const auto& row : friendListElements) {
    if (row && row->gameObject().name() == record.userId) {
      row->gameObject().SetActive(true);
      // Moving each reused row to the end in turn puts them in the order of the records, whatever
      // order they had before.
      row->gameObject().SetAsLastSibling();
      row->SetupElement(record);
      return;
    }
  }
  // The presence record lacks the display name, backend id and avatar, so a new row needs the
  // backend entry as well; without one no row is made.
  const auto entry = Backend::GetFriend(record.userId);
  if (!entry || !ui->listUI->friendListRoot) return;
  auto& row = FriendListElement::Create(device(), *ui->listUI->friendListRoot, *this);
  row.gameObject().transform().SetLocalScale(glm::vec3(1.0f));
  // An entry without a profile is shown under its user id, with an empty avatar address.
  row.SetupElement(record, entry->profile ? entry->profile->displayName : record.userId, entry->friendPlayerId,
                   entry->profile ? entry->profile->avatarUrl : std::string());
  friendListElements.emplace_back(row);
}

// Joining needs the lobby's own record of the room, not just its name. A room that is no longer
// listed is ignored silently.
void Friends::ConnectToFriend(const std::string& room) {
  const auto& rooms = PhotonMenu::RoomListOf(device());
  const auto listed = std::find_if(rooms.begin(), rooms.end(), [&](const auto& info) { return info.name == room; });
  if (listed == rooms.end() || !serversList) return;
  serversList->ConnectToRoom(*listed, "CONNECTING TO FRIEND");
}

void Friends::ShowDeleteFriendPopup(const std::string& name, const std::string& id) {
  engine::SetActive(friendDeletePopup, true);
  // Remembered until the popup is answered, because the confirm button passes no id to
  // DeleteFriend. Cancelling leaves it set, and the next opening overwrites it.
  friendToDelete = id;
  if (friendDeleteText) {
    friendDeleteText->SetText(
        fmt::format("{} <b>{}</b> ?", TranslateKey(device(), "Do you realy want To delete"), name));
  }
}

void Friends::DeleteFriend() {
  engine::SetActive(friendDeletePopup, false);
  if (!friendToDelete.empty()) Backend::RemoveFriend(friendToDelete);
}

void Friends::CloseDeleteFriendPopup() { engine::SetActive(friendDeletePopup, false); }

// --- Tabs and requests --------------------------------------------------------

void Friends::OpenFriendsListButton() {
  if (!ui) return;
  // Keeps the number beside the requests tab current while the request list itself is hidden.
  UpdateRequestsCount();
  if (ui->friendsHeader) ui->friendsHeader->SetColor(kWhite);
  if (ui->friendsCounter) ui->friendsCounter->SetColor(kWhite);
  if (ui->requestsHeader) ui->requestsHeader->SetColor(disabledColor);
  // Only switches visibility. The rows are redrawn by OpenFriendsPanel right after this call, or
  // by the next presence answer.
  if (ui->listUI) ui->listUI->gameObject().SetActive(true);
  if (ui->requestsUI) ui->requestsUI->gameObject().SetActive(false);
}

void Friends::OpenRequestsListButton() {
  if (!ui) return;
  if (ui->requestsHeader) ui->requestsHeader->SetColor(kWhite);
  if (ui->friendsHeader) ui->friendsHeader->SetColor(disabledColor);
  if (ui->friendsCounter) ui->friendsCounter->SetColor(disabledColor);
  if (ui->requestsUI) ui->requestsUI->gameObject().SetActive(true);
  if (ui->listUI) ui->listUI->gameObject().SetActive(false);
  UpdateRequestsList();
}

void Friends::UpdateRequestsCount() {
  if (!ui || !ui->requestsCountLabel) return;
  const int count = Backend::GetRequestsCount();
  // Three requests give "+3"; none gives an empty text, so no "+0" appears.
  ui->requestsCountLabel->SetText(count > 0 ? fmt::format("+{}", count) : std::string());
}

void Friends::UpdateRequestsList() {
  if (!ui || !ui->requestsUI) return;
  FriendsRequestsUI& requests = *ui->requestsUI;
  UpdateRequestsCount();
  // Both headers start hidden, and the loop below shows one only when a request of its kind turns
  // up.
  engine::SetActive(requests.sentHeader, false);
  engine::SetActive(requests.receivedHeader, false);
  engine::SetActive(requests.emptyRequestsPanel, false);
  // Dead handles are dropped first, since the next loop and AddRequestElement dereference the rows
  // without checking them.
  std::erase_if(requestListElements, [](const auto& row) { return !row; });
  for (const auto& row : requestListElements) row->gameObject().SetActive(false);

  bool any = false;
  // The backend keeps friends and requests in one list, so entries that are neither received nor
  // sent are passed over.
  for (const auto& entry : Backend::friends()) {
    if (Backend::IsRequestReceived(entry.friendPlayerId)) {
      engine::SetActive(requests.receivedHeader, true);
      AddRequestElement(entry, RequestType::received);
      any = true;
    } else if (Backend::IsRequestSent(entry.friendPlayerId)) {
      engine::SetActive(requests.sentHeader, true);
      AddRequestElement(entry, RequestType::sent);
      any = true;
    }
  }
  engine::SetActive(requests.emptyRequestsPanel, !any);
}

// Expects ui and requestsUI to be set, which UpdateRequestsList checks before it calls.
void Friends::AddRequestElement(const backend::FriendEntry& entry, RequestType type) {
  FriendsRequestsUI& requests = *ui->requestsUI;
  engine::GameObject* container =
      type == RequestType::received ? requests.recievedRequestsParent.Get() : requests.sentRequestsParent.Get();
  if (container == nullptr) return;
  // This string is both the label and the key for reuse: Setup names the row object after it, and
  // the search below compares against that name.
  const std::string name = entry.profile ? entry.profile->displayName : entry.friendPlayerId;
  const bool received = type == RequestType::received;
  for (const auto& row : requestListElements) {
    if (row->gameObject().name() == name) {
      row->gameObject().SetActive(true);
      // Received and sent rows share one pool, so a reused row may sit under the other container
      // and has to be moved.
      row->gameObject().SetParent(container, false);
      row->gameObject().SetAsLastSibling();
      // The same player may have moved from one kind of request to the other.
      row->Setup(name, row->avatarUrl, entry.friendPlayerId, received);
      return;
    }
  }
  auto& row = RequestListElement::Create(device(), *container, *this);
  row.gameObject().transform().SetLocalScale(glm::vec3(1.0f));
  requestListElements.emplace_back(row);
  row.Setup(name, entry.profile ? entry.profile->avatarUrl : std::string(), entry.friendPlayerId, received);
}

// Called by a request row after it sends its action. The overlay goes when the backend reports a
// completed load or a request error.
void Friends::StartRequestLoading() { engine::SetActive(loadingProfile, true); }

void Friends::StopRequestLoading() {
  engine::SetActive(loadingProfile, false);
  // The rows are rebuilt only while they can be seen; OpenRequestsListButton rebuilds them anyway
  // when the tab is opened.
  if (ui && ui->requestsUI && ui->requestsUI->gameObject().activeInHierarchy()) UpdateRequestsList();
  UpdateRequestsCount();
}

// --- Search and request ---------------------------------------------------------

void Friends::OpenAddFriendPanel() {
  if (!searchUI) return;
  FriendsSearchUI& search = *searchUI;
  // Puts the search back to its first step, clearing whatever panel or notice an earlier search
  // left showing.
  engine::SetActive(search.addFriendPanel, true);
  engine::SetActive(search.searchFriendPanel, true);
  engine::SetActive(search.loadAddFriendPanel, false);
  engine::SetActive(search.profileAddFriendPanel, false);
  engine::SetActive(search.searchIsFriend, false);
  engine::SetActive(search.searchRequestSent, false);
  engine::SetActive(search.userNotFound, false);
  // Clears the field without raising its change event.
  if (search.searchFriendInput) search.searchFriendInput->SetTextWithoutNotify("");
}

void Friends::SearchFriendButton() {
  if (!searchUI || !searchUI->searchFriendInput) return;
  const std::string name = searchUI->searchFriendInput->text();
  if (name.empty()) return;
  engine::SetActive(searchUI->searchFriendPanel, false);
  engine::SetActive(searchUI->loadAddFriendPanel, true);
  // The answer may come after this component is gone, so the callbacks hold a handle and test it
  // instead of capturing this.
  engine::Handle<Friends> self(this);
  Backend::Client().FindPlayerByDisplayName(
      name,
      [self](backend::PublicPlayer player) {
        if (self) self->UserFound(player);
      },
      [self](const backend::BackendError&) {
        if (self) self->UserNotFound();
      });
}

void Friends::UserFound(const backend::PublicPlayer& player) {
  FriendsSearchUI& search = *searchUI;
  engine::SetActive(search.loadAddFriendPanel, false);
  engine::SetActive(search.profileAddFriendPanel, true);
  // Kept for the send and profile buttons, which act on the player found last.
  playerToAddId = player.playerId;
  // Both notices come from the backend cache, so an existing request or friendship shows before
  // anything is sent.
  engine::SetActive(search.searchRequestSent, Backend::IsRequestSent(playerToAddId));
  engine::SetActive(search.searchIsFriend, Backend::IsFriend(playerToAddId));
  if (search.nameAddFriend) search.nameAddFriend->SetText(player.displayName);
  AvatarManager::Show(device(), search.profileImageAddFriend, player.avatarUrl);
}

// Returns to the input step and leaves the typed name in place, so it can be corrected.
void Friends::UserNotFound() {
  FriendsSearchUI& search = *searchUI;
  engine::SetActive(search.searchFriendPanel, true);
  engine::SetActive(search.loadAddFriendPanel, false);
  engine::SetActive(search.userNotFound, true);
}

void Friends::SendAddFriendRequest() {
  if (!searchUI || playerToAddId.empty()) return;
  // If the player has already asked, their request is accepted instead of sending a second one the
  // other way.
  if (Backend::IsRequestReceived(playerToAddId)) {
    Backend::SendFriendshipResponse(playerToAddId, true);
    engine::SetActive(searchUI->searchIsFriend, true);
    return;
  }
  // Shown at once, without waiting for the backend to confirm.
  engine::SetActive(searchUI->searchRequestSent, true);
  Backend::SendFriendshipRequest(playerToAddId);
}

void Friends::OpenAddFriendProfile() {
  if (searchUI) engine::SetActive(searchUI->addFriendPanel, false);
  if (!playerToAddId.empty()) OpenProfile(playerToAddId);
}

void Friends::OpenProfile(const std::string& playerId) {
  if (Profile* profile = Profile::Instance(device())) profile->LoadFriendProfile(playerId);
}

}  // namespace tavro::game
