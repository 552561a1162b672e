#pragma once

#include <string>

#include <glm/vec4.hpp>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"
#include "platform/realtime/room_state.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class Image;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

class Friends;

// One row of the friend list: the friend's avatar, name and presence, and the join
// button shown while the friend plays in a room the lobby lists. The row
// object is named after the presence record's user id so the list can reuse it.
class FriendListElement : public engine::Component {
 public:
  engine::Handle<engine::Image> icon;
  engine::Handle<engine::Image> border;
  engine::Handle<engine::Text> name;
  engine::Handle<engine::Text> status;
  // The room a friend in a match plays in.
  engine::Handle<engine::Text> serverNameText;
  engine::Handle<engine::Button> button;
  // The private messenger is reached from elsewhere; this button stays hidden.
  engine::Handle<engine::Button> buttonMessage;
  engine::Handle<engine::Button> profileButton;
  engine::Handle<engine::Button> deleteButton;
  glm::vec4 online{0.3f, 0.85f, 0.35f, 1.0f};
  glm::vec4 offline{0.55f, 0.57f, 0.62f, 1.0f};
  glm::vec4 inGame{1.0f, 0.62f, 0.1f, 1.0f};
  std::string serverName;
  std::string playerName;
  std::string playfabId;
  std::string avatarUrl;
  realtime::FriendInfo info;

  // Builds an empty row under parent for the screen that lists it.
  static FriendListElement& Create(engine::Device& device, engine::GameObject& parent, Friends& screen);

  void SetupElement(const realtime::FriendInfo& record, const std::string& showName, const std::string& id,
                    const std::string& url);
  void SetupElement(const realtime::FriendInfo& record);
  void UpdateInfo();
  void Connect();
  void OpenProfile();
  void DeleteFriend();

 private:
  engine::Handle<Friends> screen_;
  engine::Subscription joinPressed_;
  engine::Subscription deletePressed_;
  engine::Subscription profilePressed_;
};

}  // namespace tavro::game
