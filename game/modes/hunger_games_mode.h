#pragma once

#include "game/match/game_mode.h"

namespace tavro::game {

// Hunger games: everyone for themselves, placed on the map's own hunger-games
// spawn list.
class HungerGamesMode : public GameMode {
 public:
  using GameMode::GameMode;

  [[nodiscard]] const std::vector<SpawnPoint>& CustomSpawnPoints(const MapSettings& map) const override;
};

}  // namespace tavro::game
