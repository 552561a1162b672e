/*
 * Builds one request row that can show either kind of request, and sends the player's answer to
 * the backend. Create makes a received and a sent panel, and Setup shows one of them, so a pooled
 * row can change kind without being rebuilt. Each action sends its call and then raises the
 * screen's loading overlay; the row does not change itself but waits for the screen to rebuild the
 * list.
 */
#include "game/social/friends_request_element.h"

#include "game/account/backend.h"
#include "game/social/avatar_manager.h"
#include "game/social/friends.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

RequestListElement& RequestListElement::Create(engine::Device& device, engine::GameObject& parent, Friends& screen) {
  engine::GameObject& row = device.CreateObject("requestListElement", &parent);
  auto& element = row.AddComponent<RequestListElement>();
  auto& widgets = engine::WidgetRegistry::On(row);
  element.screen_ = &screen;
  element.avatar = widgets.Add<engine::Image>("avatar");
  engine::GameObject& received = widgets.AddObject("receivedPanel");
  element.receivedPanel = received;
  element.userReceivedName = widgets.Add<engine::Text>("userReceivedName", &received);
  element.acceptButton = widgets.Add<engine::Button>("acceptButton", &received);
  element.declineButton = widgets.Add<engine::Button>("declineButton", &received);
  engine::GameObject& sent = widgets.AddObject("sentPanel");
  element.sentPanel = sent;
  element.userSentName = widgets.Add<engine::Text>("userSentName", &sent);
  element.deleteButton = widgets.Add<engine::Button>("deleteButton", &sent);
  // Kept as members so that the callbacks, which refer to the element, end with it.
  element.acceptPressed_ = element.acceptButton->onClick.Subscribe([&element] { element.Accept(); });
  element.declinePressed_ = element.declineButton->onClick.Subscribe([&element] { element.Decline(); });
  element.deletePressed_ = element.deleteButton->onClick.Subscribe([&element] { element.Delete(); });
  return element;
}

void RequestListElement::Setup(const std::string& name, const std::string& url, const std::string& id, bool received) {
  playfabId = id;
  avatarUrl = url;
  AvatarManager::Show(device(), avatar, avatarUrl);
  // Both labels are filled whatever the kind, since only the panel around them is switched.
  userSentName->SetText(name);
  userReceivedName->SetText(name);
  // Friends::AddRequestElement looks rows up by this name, so it must equal the label text passed
  // in.
  gameObject().SetName(name);
  // Exactly one panel is on, which also decides the buttons on offer: accept and decline, or
  // delete.
  receivedPanel->SetActive(received);
  sentPanel->SetActive(!received);
}

void RequestListElement::Accept() {
  Backend::SendFriendshipResponse(playfabId, true);
  // The overlay covers the wait until the backend reports completion or an error, when
  // StopRequestLoading lowers it.
  if (screen_) screen_->StartRequestLoading();
}

void RequestListElement::Decline() {
  Backend::SendFriendshipResponse(playfabId, false);
  if (screen_) screen_->StartRequestLoading();
}

void RequestListElement::Delete() {
  // Withdraws a request the player sent, which is why its button sits in the sent panel.
  Backend::RemoveFriendRequest(playfabId);
  if (screen_) screen_->StartRequestLoading();
}

void RequestListElement::OpenProfile() {
  if (screen_) screen_->OpenProfile(playfabId);
}

}  // namespace tavro::game
