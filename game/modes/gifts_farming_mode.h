#pragma once

#include "game/match/game_mode.h"

namespace tavro::game {

// Gifts farming: a room where players gather to watch adverts for rewards.
class GiftsFarmingMode : public GameMode {
 public:
  using GameMode::GameMode;

  [[nodiscard]] bool IsSocialRoom() const override { return true; }
};

}  // namespace tavro::game
