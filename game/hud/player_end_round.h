#pragma once

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Text;
}

namespace tavro::game {

// One row of an end-of-round table: a player and the mode's extra text.
class PlayerEndRound : public engine::Component {
 public:
  engine::Handle<engine::Text> playerName;
  engine::Handle<engine::Text> customInfo;
};

}  // namespace tavro::game
