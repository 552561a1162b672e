#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class GameObject;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

class UIPlayerListElement;

// The player list page of the in-match menu: room name, round and player
// count at the top, then the first team, the second team and the spectators,
// each under its header, one reused row per player. It is drawn each time
// the page opens; players of any other team are not listed.
class UIPlayerList : public engine::Component {
 public:
  engine::Handle<engine::Text> roomName;
  engine::Handle<engine::Text> round;
  engine::Handle<engine::Text> players;
  std::vector<engine::Handle<UIPlayerListElement>> elements;
  // Indexed by team id: 0 spectators, 1 first team, 2 second team.
  std::array<engine::Handle<engine::GameObject>, 3> teamHeaders;
  float elementHeight = 60.0f;
  // Actor numbers of each group as last drawn, in the room's order.
  std::vector<int> firstTeam;
  std::vector<int> secondTeam;
  std::vector<int> spectators;
  int element = 0;  // next layout slot
  int index = 0;    // next row object

  void Draw();

 private:
  void OnEnable() override;
  void PlaceAtNextSlot(engine::GameObject& object);
};

}  // namespace tavro::game
