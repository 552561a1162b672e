#pragma once

#include "game/match/game_mode.h"

namespace tavro::game {

// Just chatting: a room to talk in, without rounds to play.
class JustChattingMode : public GameMode {
 public:
  using GameMode::GameMode;

  [[nodiscard]] bool IsSocialRoom() const override { return true; }
  [[nodiscard]] bool PlaysRounds() const override { return false; }
};

}  // namespace tavro::game
