/*
 * Builds one row of the friend list and fills it from a presence record. The longer SetupElement
 * must run first, as it stores the name, id and avatar that the short one relies on when a row is
 * reused. Both end in UpdateInfo, which derives text, colours and the join button from info.
 * Button presses are passed to the Friends screen that owns the row.
 */
#include "game/social/friends_list_element.h"

#include "game/lobby/servers_list.h"
#include "game/match/translate_key.h"
#include "game/social/avatar_manager.h"
#include "game/social/friends.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

FriendListElement& FriendListElement::Create(engine::Device& device, engine::GameObject& parent, Friends& screen) {
  engine::GameObject& row = device.CreateObject("friendListElement", &parent);
  auto& element = row.AddComponent<FriendListElement>();
  auto& widgets = engine::WidgetRegistry::On(row);
  element.screen_ = &screen;
  element.icon = widgets.Add<engine::Image>("icon");
  element.border = widgets.Add<engine::Image>("border");
  element.name = widgets.Add<engine::Text>("name");
  element.status = widgets.Add<engine::Text>("status");
  element.serverNameText = widgets.Add<engine::Text>("serverName");
  element.button = widgets.Add<engine::Button>("button");
  element.buttonMessage = widgets.Add<engine::Button>("buttonMessage");
  element.profileButton = widgets.Add<engine::Button>("profileButton");
  element.deleteButton = widgets.Add<engine::Button>("deleteButton");
  // The callbacks refer to the element itself, so their subscriptions are kept as its members and
  // do not outlast it.
  element.joinPressed_ = element.button->onClick.Subscribe([&element] { element.Connect(); });
  element.profilePressed_ = element.profileButton->onClick.Subscribe([&element] { element.OpenProfile(); });
  element.deletePressed_ = element.deleteButton->onClick.Subscribe([&element] { element.DeleteFriend(); });
  return element;
}

void FriendListElement::SetupElement(const realtime::FriendInfo& record, const std::string& showName,
                                     const std::string& id, const std::string& url) {
  info = record;
  playfabId = id;
  avatarUrl = url;
  playerName = showName;
  name->SetText(showName);
  // Friends finds a row for reuse by this name, so it must be the record's user id and not the
  // shown name.
  gameObject().SetName(record.userId);
  AvatarManager::Show(device(), icon, avatarUrl);
  UpdateInfo();
}

void FriendListElement::SetupElement(const realtime::FriendInfo& record) {
  info = record;
  AvatarManager::Show(device(), icon, avatarUrl);
  UpdateInfo();
}

void FriendListElement::UpdateInfo() {
  serverName = info.roomName;
  // "None" stands both for a friend who is not in a room and for a room whose name yields no mode
  // tag. A friend online in such a room is therefore shown as plain "Online", without a room name
  // or join button.
  const std::string modeTag = info.isOnline && info.isInRoom ? ServersList::GetTagBuyServerName(serverName) : "None";
  const bool joinable = modeTag != "None";
  if (joinable) {
    status->SetColor(inGame);
    border->SetColor(inGame);
    status->SetText(TranslateKey(device(), "In-Game : ") + TranslateKey(device(), modeTag));
  } else {
    const glm::vec4& colour = info.isOnline ? online : offline;
    status->SetColor(colour);
    border->SetColor(colour);
    status->SetText(TranslateKey(device(), info.isOnline ? "Online" : "Offline"));
  }
  serverNameText->SetText(joinable ? serverName : std::string());
  button->gameObject().SetActive(joinable);
  buttonMessage->gameObject().SetActive(false);
}

void FriendListElement::Connect() {
  // Passes the room name from the last presence answer; ConnectToFriend checks it against the
  // current room list.
  if (screen_) screen_->ConnectToFriend(info.roomName);
}

void FriendListElement::OpenProfile() {
  if (screen_) screen_->OpenProfile(playfabId);
}

void FriendListElement::DeleteFriend() {
  // Deletes nothing yet: the screen asks first and removes the friend on confirmation.
  if (screen_) screen_->ShowDeleteFriendPopup(playerName, playfabId);
}

}  // namespace tavro::game
