#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/content/map_scene_data.h"

namespace tavro::game {

// A place of the scene: where a character, a box or an evidence object goes.
struct SpawnPoint {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// The map scene's descriptor: names, the spectator camera's fallback point
// and every spawn list. A player's "Place" indexes one of these lists. The
// match scene adds it to the map's descriptor object while the scene builds.
class MapSettings : public engine::Component {
 public:
  explicit MapSettings(const engine::MapSceneData& map);

  // The current device's descriptor: the one enabled last; null when there
  // is none or it was destroyed with its scene.
  static MapSettings* instance();

  std::string mapName;    // display name shown on the loading screen
  std::string mapSprite;  // picture shown on the loading screen
  SpawnPoint mapCamera;
  std::vector<SpawnPoint> weaponBoxSpawnPoints;
  std::vector<SpawnPoint> randomSpawnPoints;
  std::vector<SpawnPoint> propsSpawnPoints;
  std::vector<SpawnPoint> hungerGamesSpawnPoints;
  std::vector<SpawnPoint> firstTeamSpawnPoints;
  std::vector<SpawnPoint> secondTeamSpawnPoints;
  std::vector<SpawnPoint> evidenceSpawnPoints;

 private:
  void OnEnable() override;
};

}  // namespace tavro::game
