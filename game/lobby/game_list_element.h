#pragma once

#include <memory>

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

class GameSettings;

// One row of the mode list: the mode's name, how many players and rooms it
// has now (counted by this device, the mode record stays as authored), its
// picture; pressing it chooses the mode ("SelectGame").
class GameListElement : public engine::Component {
 public:
  engine::Handle<engine::Button> button;
  engine::Handle<engine::Text> gameName;
  engine::Handle<engine::Text> playersCount;
  engine::Handle<engine::Text> serversCount;
  engine::Handle<engine::Image> gamePreview;
  std::shared_ptr<const GameSettings> game;
  int players = 0;
  int servers = 0;

  // Builds a row for the mode under parent, drawn.
  static GameListElement& Create(engine::Device& device, engine::GameObject& parent,
                                 std::shared_ptr<const GameSettings> mode);

  void Draw();
  void SelectGame();

 private:
  engine::Subscription pressed_;
};

}  // namespace tavro::game
