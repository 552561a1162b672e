#include "game/modes/hunger_games_mode.h"

#include "game/match/map_settings.h"

namespace tavro::game {

const std::vector<SpawnPoint>& HungerGamesMode::CustomSpawnPoints(const MapSettings& map) const {
  return map.hungerGamesSpawnPoints;
}

}  // namespace tavro::game
