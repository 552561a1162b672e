#pragma once

#include <string>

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

namespace tavro::game {

class Friends;

// One row of the request list: an incoming request (accept, decline) or an
// outgoing one (withdraw). The row object is named after the other player's
// display name so the list can reuse it.
class RequestListElement : public engine::Component {
 public:
  engine::Handle<engine::Text> userSentName;
  engine::Handle<engine::Text> userReceivedName;
  engine::Handle<engine::Image> avatar;
  engine::Handle<engine::GameObject> receivedPanel;
  engine::Handle<engine::GameObject> sentPanel;
  engine::Handle<engine::Button> acceptButton;
  engine::Handle<engine::Button> declineButton;
  engine::Handle<engine::Button> deleteButton;
  std::string avatarUrl;
  std::string playfabId;

  // Builds an empty row under parent for the screen that lists it.
  static RequestListElement& Create(engine::Device& device, engine::GameObject& parent, Friends& screen);

  void Setup(const std::string& name, const std::string& url, const std::string& id, bool received);
  void Accept();
  void Decline();
  void Delete();
  void OpenProfile();

 private:
  engine::Handle<Friends> screen_;
  engine::Subscription acceptPressed_;
  engine::Subscription declinePressed_;
  engine::Subscription deletePressed_;
};

}  // namespace tavro::game
