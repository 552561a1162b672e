/*
 * Carries friendship requests and answers between the players of a room and passes them to the
 * backend. A request goes out as an RPC to the other clients, where the one whose nickname matches
 * queues it and shows it in the panel. Accept or Decline tells the backend at once and the room
 * after a delay. That answer reaches all clients, and both sides clean up on receiving it: the
 * requester drops the sent name, the receiver drops the queued request and shows the next.
 */
#include "game/hud/friendship_controller.h"

#include <algorithm>

#include <fmt/format.h>

#include "game/account/backend.h"
#include "game/hud/friendship_ui.h"
#include "game/match/game_controller.h"
#include "game/match/network_view.h"
#include "game/match/player_properties.h"
#include "game/match/realtime_access.h"
#include "game/match/translate_key.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

using Props = PlayerPropertiesExtensions;

std::string LocalNickname(engine::Device& device) {
  const auto* client = RealtimeOf(device);
  // Outside a room the name is empty, and RecieveFriendshipRequest turns away empty receiver
  // names, so the two can never match.
  return client != nullptr && client->InRoom() ? client->LocalPlayer().nickName : std::string();
}

}  // namespace

FriendshipController& FriendshipController::Create(engine::GameObject& controllerObject, engine::GameObject& hud) {
  auto& controller = controllerObject.AddComponent<FriendshipController>();
  // The panel must be set before Init, which subscribes to nothing without it.
  controller.friendshipUI = &FriendshipUI::Create(hud.device(), &hud);
  controller.Init();
  return controller;
}

void FriendshipController::Init() {
  if (!friendshipUI) return;
  subscriptions_.push_back(friendshipUI->accept->onClick.Subscribe([this] { Accept(); }));
  subscriptions_.push_back(friendshipUI->decline->onClick.Subscribe([this] { Decline(); }));
  subscriptions_.push_back(friendshipUI->close->onClick.Subscribe([this] { Close(); }));
}

void FriendshipController::Start() {
  // The GameController is looked up on this same object; without one, no requests or answers
  // arrive here.
  auto* controller = gameObject().GetComponent<GameController>();
  if (controller == nullptr) return;
  subscriptions_.push_back(controller->OnFriendshipRequest.Subscribe(
      [this](const std::string& senderName, const std::string& senderId, const std::string& receiverName) {
        RecieveFriendshipRequest(senderName, senderId, receiverName);
      }));
  subscriptions_.push_back(controller->OnFriendshipRequestAnswer.Subscribe(
      [this](const std::string& senderName, const std::string& senderId, const std::string& receiverId,
             const std::string& receiverName,
             bool answer) { RecieveFriendshipRequestAnswer(senderName, senderId, receiverId, receiverName, answer); }));
}

bool FriendshipController::IsSentRequest(const std::string& name) const {
  return std::find(sentFriendshipRequestList.begin(), sentFriendshipRequestList.end(), name) !=
         sentFriendshipRequestList.end();
}

void FriendshipController::SendFriendshipRequest(const std::string& senderName, const std::string& receiverName,
                                                 const std::string& senderId) {
  auto* controller = GameController::Instance();
  auto* client = RealtimeOf(device());
  if (controller == nullptr || client == nullptr || !client->InRoom()) return;
  // Recorded before the search below, so IsSentRequest reports the name even when no such player
  // is found.
  sentFriendshipRequestList.push_back(receiverName);
  // The requester stores its own request; the receiver only ever answers it.
  for (const realtime::Player* player : client->PlayerList()) {
    // The local player is skipped, so a receiver with the same nickname is still found. The first
    // match ends the search.
    if (player->isLocal || player->nickName != receiverName) continue;
    const std::string receiverId = Props::Id(*player);
    if (!receiverId.empty()) Backend::SendFriendshipRequest(receiverId);
    break;
  }
  // Sent even if no id was found above. Each other client receives it and decides by nickname
  // whether it is meant.
  controller->View().Rpc("PhotonSendFriendshipRequest", realtime::RpcTarget::Others,
                         {senderName, senderId, receiverName});
}

void FriendshipController::RecieveFriendshipRequest(const std::string& senderName, const std::string& senderId,
                                                    const std::string& receiverName) {
  if (receiverName.empty() || receiverName != LocalNickname(device())) return;
  // The name and id lists are parallel: entry i of both belongs to one request, so they must grow
  // and shrink together.
  receivedFriendshipRequestNameList.push_back(senderName);
  receivedFriendshipRequestIdsList.push_back(senderId);
  ReceiveFriendshipRequest(senderName, senderId);
}

void FriendshipController::ReceiveFriendshipRequest(const std::string& name, const std::string& id) {
  // The newest arrival becomes the current request at once, while earlier ones wait in the lists.
  nowRequestFriendshipName = name;
  nowRequestFriendshipId = id;
  if (!friendshipUI) return;
  friendshipUI->Show();
  friendshipUI->friendRequestCount->SetText(
      fmt::format("{} [{}]", TranslateKey(device(), "FRIENDSHIP"), receivedFriendshipRequestNameList.size()));
  friendshipUI->friendRequestNameInfo->SetText(
      fmt::format("{} {}", name, TranslateKey(device(), "request friendship")));
}

void FriendshipController::Accept() { SendAnswerFriendshipRequest(true); }

void FriendshipController::Decline() { SendAnswerFriendshipRequest(false); }

void FriendshipController::SendAnswerFriendshipRequest(bool answer) {
  // The room hears the answer for the request shown at the press, even when a
  // newer request has become current by then; a second press before that
  // answers nothing more.
  const std::string name = nowRequestFriendshipName;
  const std::string id = nowRequestFriendshipId;
  // An empty id means that no request is current, so there is nothing to answer.
  if (id.empty() || std::find(answeringIds_.begin(), answeringIds_.end(), id) != answeringIds_.end()) return;
  answeringIds_.push_back(id);
  Backend::SendFriendshipResponse(id, answer);
  // The delayed call holds a handle instead of this, because the controller may be gone by the
  // time it runs.
  engine::Handle<FriendshipController> self(this);
  device().Delay(kAnswerDelaySeconds, [self, name, id, answer] {
    if (!self) return;
    // Released before the controller check, so the id does not stay blocked when no answer can be
    // sent.
    std::erase(self->answeringIds_, id);
    auto* controller = GameController::Instance();
    if (controller == nullptr) return;
    // The target includes this client, whose own queue is cleaned up only when the answer comes
    // back. The requester's name and id go first, then the local player's id and name.
    controller->View().Rpc("PhotonFriendshipRequestAnswer", realtime::RpcTarget::All,
                           {name, id, Backend::GetPlayerId(), LocalNickname(self->device()), answer});
  });
}

void FriendshipController::RecieveFriendshipRequestAnswer(const std::string& senderName, const std::string& senderId,
                                                          const std::string& receiverId,
                                                          const std::string& receiverName, bool answer) {
  const std::string ownId = Backend::GetPlayerId();
  if (ownId.empty()) return;
  // On the requester's side an accepted request reloads the friends, and either answer removes the
  // name, so IsSentRequest turns false for it.
  if (ownId == senderId) {
    if (answer) Backend::LoadFriends();
    std::erase(sentFriendshipRequestList, receiverName);
    return;
  }
  // Clients that are neither requester nor receiver ignore the answer.
  if (ownId != receiverId) return;
  for (std::size_t i = 0; i < receivedFriendshipRequestNameList.size(); ++i) {
    // Name and id must both match, and only the first such entry is removed; a repeated request
    // stays queued and is shown again.
    if (receivedFriendshipRequestNameList[i] != senderName || receivedFriendshipRequestIdsList[i] != senderId) continue;
    receivedFriendshipRequestNameList.erase(receivedFriendshipRequestNameList.begin() + static_cast<std::ptrdiff_t>(i));
    receivedFriendshipRequestIdsList.erase(receivedFriendshipRequestIdsList.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  if (receivedFriendshipRequestNameList.empty()) {
    nowRequestFriendshipName.clear();
    nowRequestFriendshipId.clear();
    if (friendshipUI) friendshipUI->Hide();
    return;
  }
  // The oldest remaining request comes next, which also shows the panel again if it was closed
  // meanwhile.
  ReceiveFriendshipRequest(receivedFriendshipRequestNameList.front(), receivedFriendshipRequestIdsList.front());
}

void FriendshipController::Close() {
  // Only hides the panel: the waiting requests and the current one stay, and the next arrival
  // counts them in.
  if (friendshipUI) friendshipUI->Hide();
}

}  // namespace tavro::game
