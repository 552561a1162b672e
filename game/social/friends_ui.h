#pragma once

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class Dropdown;
class GameObject;
class Image;
class InputField;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// The friend list panel: rows under friendListRoot, or the empty panel.
class FriendsListUI : public engine::Component {
 public:
  engine::Handle<engine::GameObject> friendListRoot;
  engine::Handle<engine::GameObject> friendsListEmptyPanel;
  engine::Handle<engine::Text> friendsListEmptyCategory;
};

// The request panel: incoming and outgoing rows under their headers.
class FriendsRequestsUI : public engine::Component {
 public:
  engine::Handle<engine::GameObject> recievedRequestsParent;
  engine::Handle<engine::GameObject> sentRequestsParent;
  engine::Handle<engine::GameObject> sentHeader;
  engine::Handle<engine::GameObject> receivedHeader;
  engine::Handle<engine::GameObject> emptyRequestsPanel;
};

// The friends screen: the two tabs with their headers, the counter and the filter.
class FriendsUI : public engine::Component {
 public:
  enum class Filter { all = 0, online = 1, inGame = 2, offline = 3 };

  engine::Handle<FriendsListUI> listUI;
  engine::Handle<FriendsRequestsUI> requestsUI;
  engine::Handle<engine::Text> friendsCounter;
  engine::Handle<engine::Dropdown> friendsFilter;
  engine::Handle<engine::Text> friendsHeader;
  engine::Handle<engine::Text> requestsHeader;
  engine::Handle<engine::Text> requestsCountLabel;
  engine::Handle<engine::Button> friendsTabButton;
  engine::Handle<engine::Button> requestsTabButton;
  engine::Handle<engine::Button> addFriendButton;
};

// The add-friend panel: search step, loading, the found player and its state.
class FriendsSearchUI : public engine::Component {
 public:
  engine::Handle<engine::GameObject> addFriendPanel;
  engine::Handle<engine::GameObject> searchFriendPanel;
  engine::Handle<engine::GameObject> loadAddFriendPanel;
  engine::Handle<engine::GameObject> profileAddFriendPanel;
  engine::Handle<engine::GameObject> userNotFound;
  engine::Handle<engine::GameObject> searchRequestSent;
  engine::Handle<engine::GameObject> searchIsFriend;
  engine::Handle<engine::InputField> searchFriendInput;
  engine::Handle<engine::Image> profileImageAddFriend;
  engine::Handle<engine::Text> nameAddFriend;
  engine::Handle<engine::Button> searchFriendButton;
  engine::Handle<engine::Button> sendAddFriendRequestButton;
  engine::Handle<engine::Button> openAddFriendProfileButton;
};

// The widgets of the friends screen built on `object`, registered by field name.
struct FriendsScreen {
  FriendsUI* ui = nullptr;
  FriendsSearchUI* searchUI = nullptr;
  engine::GameObject* friendDeletePopup = nullptr;
  engine::Text* friendDeleteText = nullptr;
  engine::Button* friendDeleteConfirm = nullptr;
  engine::Button* friendDeleteCancel = nullptr;
  engine::GameObject* loadingProfile = nullptr;
  engine::Text* onlineFriendsCount = nullptr;
  engine::GameObject* onlineFriendsButton = nullptr;
  engine::GameObject* onlineFriendsButtonEmpty = nullptr;

  // The screen itself starts hidden; the launcher badge is outside it.
  static FriendsScreen Build(engine::Device& device, engine::GameObject& object);
};

}  // namespace tavro::game
