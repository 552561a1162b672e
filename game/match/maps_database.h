#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/content/map_scene_data.h"

namespace tavro::game {

using MapType = engine::MapType;

// A map as the launcher and the room see it.
struct Map {
  std::string mapName;  // the scene's name and the room property "MapName"
  MapType type = MapType::Standard;
  std::string mapPreview;

  // The enumerator name of type, shown as a label by the map list.
  std::string Type() const;

  static Map FromScene(const engine::MapSceneData& scene);
};

// The maps of a mode: playable ones and ones announced as coming soon.
struct MapsDatabase {
  std::vector<Map> maps;
  std::vector<Map> comingSoon;

  // The first playable map named mapName, else the first coming-soon map of
  // that name, else the first playable map. Throws std::out_of_range when
  // there is no playable map to fall back on.
  const Map& GetMap(std::string_view mapName) const;

  // The maps of the named scenes, in the order given. Throws
  // std::out_of_range for a name the catalogue does not hold.
  static MapsDatabase FromNames(const std::vector<std::string>& mapNames,
                                const std::vector<std::string>& comingSoonNames, const engine::MapCatalogue& catalogue);
};

}  // namespace tavro::game
