#pragma once

#include <array>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class Image;
class Text;
}  // namespace tavro::engine
namespace tavro::realtime {
struct Player;
}

namespace tavro::game {

enum class FriendState { availableToAdd = 0, nowIsFriend = 1, requestSent = 2 };

// One row of the in-match player list: a player's name (or, for the master
// client, the room creator's marker with the name), kills, deaths and ping,
// a friend button and a mute button. A shown row fills itself again every
// 4 s; the refresh stops once the row is switched off.
class UIPlayerListElement : public engine::Component {
 public:
  static constexpr const char* kTemplate = "UIPlayerListElement";
  static constexpr float kRefreshSeconds = 4.0f;

  engine::Handle<engine::Text> playerName;
  engine::Handle<engine::Text> playerCreatorName;
  engine::Handle<engine::Text> kills;
  engine::Handle<engine::Text> deaths;
  engine::Handle<engine::Text> ping;
  engine::Handle<engine::Button> friendButton;
  engine::Handle<engine::Image> friendButtonIcon;
  // Sprite names of the friend button's states and of the own-row marker.
  std::string addFriend = "addFriend";
  std::string removeFriend = "removeFriend";
  std::string requestSent = "requestSent";
  std::string me = "me";
  engine::Handle<engine::GameObject> masterClientObj;
  FriendState friendState = FriendState::availableToAdd;
  std::array<glm::vec4, 3> friendshipColor{glm::vec4(1.0f), glm::vec4(0.2f, 0.8f, 0.2f, 1.0f),
                                           glm::vec4(0.6f, 0.6f, 0.6f, 1.0f)};
  int mPlayer = 0;  // actor number of the player shown
  engine::Handle<engine::Button> muteButton;
  engine::Handle<engine::Image> muteImage;
  std::array<std::string, 2> muteSprite{"voiceOn", "voiceOff"};
  std::array<glm::vec4, 2> muteColor{glm::vec4(1.0f), glm::vec4(0.89f, 0.31f, 0.18f, 1.0f)};
  bool mute = true;  // the player's voice is heard

  // Fills the row with the player (only while in a room) and, when the row
  // is shown, schedules the next refresh.
  void SetPlayerData(const realtime::Player& player);
  // The friend button's state from what is known of the player.
  [[nodiscard]] static FriendState FriendStateOf(bool isFriend, bool requestAlreadySent);
  void SetFriendState(FriendState state);
  void FriendButton();
  void MuteButton();

  // Registers the row template on the device.
  static void RegisterTemplate(engine::Device& device);

 private:
  void Awake() override;
  void SetFriendSettings(const realtime::Player& player);
  void Refresh(int generation);

  int refreshGeneration_ = 0;  // a refresh scheduled by an earlier fill gives way to the latest
  std::string shownName_;
  std::vector<engine::Subscription> bindings_;
};

}  // namespace tavro::game
