/*
 * Parses map files into MapSceneData and collects them in a MapCatalogue. LoadMapCatalogue goes
 * through a folder's files and hands each document to ReadMapSceneData, which fills the map from
 * small readers for points, boxes, spawn lists and event points, and leaves the interactive parts
 * to ReadSceneEvents. Faults are thrown where they are found, so a catalogue is returned only when
 * every file was read in full.
 */
#include "platform/engine/content/map_scene_data.h"

#include <set>
#include <utility>

#include <fmt/format.h>

#include "platform/engine/content/content_registry.h"
#include "platform/engine/layers.h"

namespace tavro::engine {

namespace {

// Does not reject unknown members itself, because an event point keeps its "name" in the same
// object; the caller does that once it has read the rest.
ScenePoint ReadPoint(const ContentObject& object) {
  ScenePoint point;
  point.position = object.Vec3("position");
  point.eulerAngles = object.Vec3("rotation", glm::vec3(0.0f));
  return point;
}

ScenePoint ReadPointObject(const ContentValue& value) {
  const ContentObject object = value.AsObject();
  ScenePoint point = ReadPoint(object);
  object.RejectUnknownMembers();
  return point;
}

std::vector<ScenePoint> ReadPointList(const ContentArray& list) { return list.Map(ReadPointObject); }

StaticBox ReadBox(const ContentValue& value) {
  const ContentObject object = value.AsObject();
  StaticBox box;
  box.center = object.Vec3("center");
  box.size = ReadPositiveSize(object);
  box.eulerAngles = object.Vec3("rotation", glm::vec3(0.0f));
  box.layer = object.Enum("layer", layers::kLayerNames, layers::Ground);
  box.tag = object.String("tag", "Untagged");
  object.RejectUnknownMembers();
  return box;
}

// The random, hunger games and team lists must be present with at least kMinPlacementPoints
// entries, so nine points are refused. The other three may be left out.
MapSpawnLists ReadSpawnLists(const ContentObject& spawns) {
  MapSpawnLists lists;
  lists.weaponBoxSpawnPoints = ReadPointList(spawns.OptionalArray("weaponBoxSpawnPoints"));
  lists.randomSpawnPoints = ReadPointList(spawns.Array("randomSpawnPoints", kMinPlacementPoints));
  lists.propsSpawnPoints = ReadPointList(spawns.OptionalArray("propsSpawnPoints"));
  lists.hungerGamesSpawnPoints = ReadPointList(spawns.Array("hungerGamesSpawnPoints", kMinPlacementPoints));
  lists.firstTeamSpawnPoints = ReadPointList(spawns.Array("firstTeamSpawnPoints", kMinPlacementPoints));
  lists.secondTeamSpawnPoints = ReadPointList(spawns.Array("secondTeamSpawnPoints", kMinPlacementPoints));
  lists.evidenceSpawnPoints = ReadPointList(spawns.OptionalArray("evidenceSpawnPoints"));
  spawns.RejectUnknownMembers();
  return lists;
}

std::vector<NamedScenePoint> ReadEventPoints(const ContentArray& list) {
  std::vector<NamedScenePoint> points;
  std::set<std::string, std::less<>> names;
  for (const ContentValue& value : list.Items()) {
    const ContentObject object = value.AsObject();
    const ContentValue name = object.Required("name");
    NamedScenePoint point{name.AsString(), ReadPoint(object)};
    if (point.name.empty()) throw name.Error("must not be empty");
    // insert reports false in second when the name is already in the set, which makes a repeated
    // name an error instead of a second point.
    if (!names.insert(point.name).second) {
      throw name.Error(fmt::format("duplicate event point name \"{}\"", point.name));
    }
    // Takes no list of names, so it goes by the members read so far: a newly supported member has
    // to be read above this call.
    object.RejectUnknownMembers();
    points.push_back(std::move(point));
  }
  return points;
}

}  // namespace

std::string_view MapTypeName(MapType type) {
  for (const auto& entry : kMapTypeNames) {
    if (entry.value == type) return entry.name;
  }
  // Reached only by a value that is not in kMapTypeNames.
  return "Standard";
}

void MapCatalogue::Add(std::shared_ptr<const MapSceneData> map) { maps_.push_back(std::move(map)); }

// Returns the first match in the order of adding. Add itself accepts duplicates; LoadMapCatalogue
// is what keeps the names unique.
std::shared_ptr<const MapSceneData> MapCatalogue::Find(std::string_view mapName) const {
  for (const auto& map : maps_) {
    if (map->mapName == mapName) return map;
  }
  return nullptr;
}

MapSceneData ReadMapSceneData(const ContentValue& document) {
  const ContentObject root = document.AsObject();
  MapSceneData map;
  map.file = document.File();
  const ContentValue mapName = root.Required("mapName");
  map.mapName = mapName.AsString();
  if (map.mapName.empty()) throw mapName.Error("must not be empty");
  map.displayName = root.String("displayName");
  map.type = root.Enum("type", kMapTypeNames);
  map.preview = root.String("preview");
  map.camera = ReadPointObject(root.Required("camera"));
  map.geometry = root.Array("geometry", 1).Map(ReadBox);
  map.spawns = ReadSpawnLists(root.Object("spawns"));
  map.eventPoints = ReadEventPoints(root.OptionalArray("eventPoints"));
  // Gets the root itself because its lists are top-level members of the map, and has to run before
  // the root's unknown members are rejected.
  map.sceneEvents = ReadSceneEvents(root);
  root.RejectUnknownMembers();
  return map;
}

MapCatalogue LoadMapCatalogue(const std::filesystem::path& folder) {
  MapCatalogue catalogue;
  for (const auto& file : ContentFilesIn(folder)) {
    const ContentValue document = ReadContentFile(file);
    auto map = std::make_shared<MapSceneData>(ReadMapSceneData(document));
    // Looked up before the map is added, or it would find itself. Files come sorted by name, so if
    // a.json and b.json share a map name, the error is raised on b.json and mentions a.json.
    if (const auto earlier = catalogue.Find(map->mapName)) {
      throw document.AsObject().Required("mapName").Error(
          fmt::format("duplicate map name \"{}\" (also in {})", map->mapName, earlier->file));
    }
    catalogue.Add(std::move(map));
  }
  return catalogue;
}

}  // namespace tavro::engine
