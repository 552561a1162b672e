#pragma once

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

// One row of the room list: the room's name, map, players, sub-mode,
// duration label, language and a lock when it has a password; pressing it
// selects the room ("SelectServer" with the row's index).
class ServerListElement : public engine::Component {
 public:
  engine::Handle<engine::Button> button;
  engine::Handle<engine::Text> roomName;
  engine::Handle<engine::Text> mapName;
  engine::Handle<engine::Text> playersCount;
  engine::Handle<engine::Text> gameSubMode;
  engine::Handle<engine::Text> gameDuration;
  engine::Handle<engine::Image> background;
  engine::Handle<engine::GameObject> locked;
  engine::Handle<engine::Image> language;
  int roomId = 0;
  realtime::RoomInfo thisRoom;

  // Builds a row for the room at `index` of the list under parent, filled.
  static ServerListElement& Create(engine::Device& device, engine::GameObject& parent, int index,
                                   const realtime::RoomInfo& room);

  void SelectServer();

 private:
  void Fill();

  engine::Subscription pressed_;
};

}  // namespace tavro::game
