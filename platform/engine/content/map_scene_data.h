#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/content/content_reader.h"
#include "platform/engine/content/scene_events_data.h"

namespace tavro::engine {

enum class MapType { Standard = 0, BlockBuster = 1 };

inline constexpr std::array<EnumName<MapType>, 2> kMapTypeNames = {{
    {"Standard", MapType::Standard},
    {"BlockBuster", MapType::BlockBuster},
}};

std::string_view MapTypeName(MapType type);

// A place in a map scene: position and Euler angles in degrees.
struct ScenePoint {
  glm::vec3 position{0.0f};
  glm::vec3 eulerAngles{0.0f};
};

struct NamedScenePoint {
  std::string name;
  ScenePoint point;
};

// One static box of a map's geometry (floors, walls, cover).
struct StaticBox {
  glm::vec3 center{0.0f};
  glm::vec3 size{1.0f};
  glm::vec3 eulerAngles{0.0f};
  int layer = 0;
  std::string tag = "Untagged";
};

// Lists served by team or random placement hold at least this many points,
// because places drawn from 0..9 index them directly.
inline constexpr std::size_t kMinPlacementPoints = 10;

struct MapSpawnLists {
  std::vector<ScenePoint> weaponBoxSpawnPoints;
  std::vector<ScenePoint> randomSpawnPoints;
  std::vector<ScenePoint> propsSpawnPoints;
  std::vector<ScenePoint> hungerGamesSpawnPoints;
  std::vector<ScenePoint> firstTeamSpawnPoints;
  std::vector<ScenePoint> secondTeamSpawnPoints;
  std::vector<ScenePoint> evidenceSpawnPoints;
};

// Everything a map scene is built from, as authored in content/maps/*.json.
struct MapSceneData {
  std::string mapName;      // the scene's name, loaded by that name
  std::string displayName;  // shown on the loading screen
  MapType type = MapType::Standard;
  std::string preview;  // picture name of the map list and the loading screen
  ScenePoint camera;    // where the spectator camera looks when nobody can be watched
  std::vector<StaticBox> geometry;
  MapSpawnLists spawns;
  std::vector<NamedScenePoint> eventPoints;  // places of the scene's event objects
  SceneEventsData sceneEvents;               // breakable, opening and moving objects, trigger volumes, props
  std::string file;                          // the file it was read from
};

class MapCatalogue {
 public:
  void Add(std::shared_ptr<const MapSceneData> map);
  const std::vector<std::shared_ptr<const MapSceneData>>& Maps() const { return maps_; }
  // The map whose scene is called mapName; null when there is none.
  std::shared_ptr<const MapSceneData> Find(std::string_view mapName) const;

 private:
  std::vector<std::shared_ptr<const MapSceneData>> maps_;
};

// Reads one map file; every fault is a ContentError.
MapSceneData ReadMapSceneData(const ContentValue& document);

// Reads every *.json of folder; a map name used twice is a ContentError.
MapCatalogue LoadMapCatalogue(const std::filesystem::path& folder);

}  // namespace tavro::engine
