#pragma once

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class Text;
}  // namespace tavro::engine
namespace tavro::realtime {
struct Player;
}

namespace tavro::game {

// One row of the in-match player list: the player it shows and that
// player's name.
class UIPlayerListElement : public engine::Component {
 public:
  static constexpr const char* kTemplate = "UIPlayerListElement";

  engine::Handle<engine::Text> playerName;
  int mPlayer = 0;  // actor number of the player shown

  void SetPlayer(const realtime::Player& player);

  // Registers the row template on the device.
  static void RegisterTemplate(engine::Device& device);
};

}  // namespace tavro::game
