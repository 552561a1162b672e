#pragma once

#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"
#include "platform/realtime/realtime_callbacks.h"

namespace tavro::backend {
struct FriendEntry;
struct PublicPlayer;
}  // namespace tavro::backend

namespace tavro::engine {
class Device;
class GameObject;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

class FriendListElement;
class FriendsSearchUI;
class FriendsUI;
class RequestListElement;
class ServersList;

// The launcher's friends screen: the friend list with live presence from the
// room service and a join button for friends playing in a listed room, the
// incoming and outgoing requests, and a search by exact display name that
// sends a request. Friendship lives in the backend and goes only through
// its facade; everything shown is rebuilt from that cache and the last
// presence answer. While the screen is open the presence is asked again
// every kPresenceRefreshSeconds so friends who start or stop playing show it.
class Friends : public engine::Component, private realtime::RealtimeCallbacks {
 public:
  enum class RequestType { received = 0, sent = 1 };
  static constexpr float kPresenceRefreshSeconds = 5.0f;

  engine::Handle<ServersList> serversList;
  glm::vec4 disabledColor{0.55f, 0.57f, 0.62f, 1.0f};
  engine::Handle<engine::Text> onlineFriendsCount;
  engine::Handle<engine::GameObject> onlineFriendsButton;
  engine::Handle<engine::GameObject> onlineFriendsButtonEmpty;
  engine::Handle<engine::GameObject> friendDeletePopup;
  engine::Handle<engine::Text> friendDeleteText;
  engine::Handle<FriendsUI> ui;
  engine::Handle<FriendsSearchUI> searchUI;
  engine::Handle<engine::GameObject> loadingProfile;
  std::string playerToAddId;
  std::string friendToDelete;
  int friendsCount = 0;
  std::vector<engine::Handle<FriendListElement>> friendListElements;
  std::vector<engine::Handle<RequestListElement>> requestListElements;
  std::vector<realtime::FriendInfo> friendsOnline;
  std::vector<realtime::FriendInfo> friendsInGame;
  std::vector<realtime::FriendInfo> friends;

  // Builds the component with its screen (widgets registered by field name) under parent.
  static Friends& Create(engine::Device& device, engine::GameObject* parent, engine::Handle<ServersList> browser);
  // The current device's friends screen, or null outside the launcher.
  static Friends* Instance();

  // Opens a player's profile (by backend id) on the launcher's profile screen.
  void OpenProfile(const std::string& playerId);

  // The launcher opens and closes the screen.
  void OpenFriendsPanel();
  void CloseFriendsPanel();
  [[nodiscard]] bool IsOpen() const;

  // Presence.
  void LoadFriends();
  void StartLoadPhotonFriends();
  void LoadPhotonFriends();
  void OnFriendListUpdate(const std::vector<realtime::FriendInfo>& list) override;
  void LoadFriendsStatus();

  // The friend list.
  void DrawFriendsList();
  void UpdateFriendsList();
  void ConnectToFriend(const std::string& room);
  void ShowDeleteFriendPopup(const std::string& name, const std::string& id);
  void DeleteFriend();
  void CloseDeleteFriendPopup();

  // Tabs and requests.
  void OpenFriendsListButton();
  void OpenRequestsListButton();
  void UpdateRequestsCount();
  void UpdateRequestsList();
  void StartRequestLoading();
  void StopRequestLoading();

  // Search and request.
  void OpenAddFriendPanel();
  void SearchFriendButton();
  void SendAddFriendRequest();
  void OpenAddFriendProfile();

 private:
  void OnEnable() override;
  void OnDisable() override;
  void OnJoinedLobby() override;

  [[nodiscard]] bool ListPanelActive() const;
  void SpawnListElements();
  void InstantiateFriendListElement(const realtime::FriendInfo& record);
  void AddRequestElement(const backend::FriendEntry& entry, RequestType type);
  void UserFound(const backend::PublicPlayer& player);
  void UserNotFound();
  void BindButtons();

  std::vector<engine::Subscription> subscriptions_;
  std::vector<engine::Subscription> buttons_;
  engine::Subscription realtimeNotices_;
};

}  // namespace tavro::game
