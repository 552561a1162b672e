/*
 * Resolves map scene names to the short map records a mode lists, and finds a record by name.
 * FromNames runs both name lists through MapsOf, which keeps order and duplicates and fails as a
 * whole on the first unknown name.
 */
#include "game/match/maps_database.h"

#include <stdexcept>

#include <fmt/format.h>

namespace tavro::game {

namespace {

std::vector<Map> MapsOf(const std::vector<std::string>& names, const engine::MapCatalogue& catalogue) {
  std::vector<Map> maps;
  maps.reserve(names.size());
  for (const auto& name : names) {
    const auto scene = catalogue.Find(name);
    if (!scene) throw std::out_of_range(fmt::format("no map scene called \"{}\"", name));
    maps.push_back(Map::FromScene(*scene));
  }
  return maps;
}

}  // namespace

std::string Map::Type() const { return std::string(engine::MapTypeName(type)); }

Map Map::FromScene(const engine::MapSceneData& scene) { return Map{scene.mapName, scene.type, scene.preview}; }

// The reference points into this object's vectors, so it lasts only while they stay alive and
// unchanged.
const Map& MapsDatabase::GetMap(std::string_view mapName) const {
  for (const auto& map : maps) {
    if (map.mapName == mapName) return map;
  }
  for (const auto& map : comingSoon) {
    if (map.mapName == mapName) return map;
  }
  // Coming-soon maps do not count as a fallback: with only those present, an unknown name throws.
  if (maps.empty()) {
    throw std::out_of_range(fmt::format("no map \"{}\" and no playable map to fall back on", mapName));
  }
  return maps.front();
}

MapsDatabase MapsDatabase::FromNames(const std::vector<std::string>& mapNames,
                                     const std::vector<std::string>& comingSoonNames,
                                     const engine::MapCatalogue& catalogue) {
  return MapsDatabase{MapsOf(mapNames, catalogue), MapsOf(comingSoonNames, catalogue)};
}

}  // namespace tavro::game
