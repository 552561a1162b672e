/*
 * Turns a map's scene data into spawn points and tracks which map descriptor is active on a
 * device. The constructor copies the names and converts each point's Euler angles to a quaternion.
 * OnEnable then records the component in a small per-device entry, which instance() reads.
 */
#include "game/match/map_settings.h"

#include "platform/engine/device.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"

namespace tavro::game {

namespace {

// The device's MapSettings.instance.
struct CurrentMapSettings {
  // A handle rather than a plain pointer, so instance() gets null once the component is destroyed.
  engine::Handle<MapSettings> settings;
};

SpawnPoint ToSpawnPoint(const engine::ScenePoint& point) {
  return SpawnPoint{point.position, engine::Euler(point.eulerAngles)};
}

std::vector<SpawnPoint> ToSpawnPoints(const std::vector<engine::ScenePoint>& points) {
  std::vector<SpawnPoint> out;
  out.reserve(points.size());
  for (const auto& point : points) out.push_back(ToSpawnPoint(point));
  return out;
}

}  // namespace

MapSettings::MapSettings(const engine::MapSceneData& map)
    : mapName(map.displayName),
      mapSprite(map.preview),
      mapCamera(ToSpawnPoint(map.camera)),
      weaponBoxSpawnPoints(ToSpawnPoints(map.spawns.weaponBoxSpawnPoints)),
      randomSpawnPoints(ToSpawnPoints(map.spawns.randomSpawnPoints)),
      propsSpawnPoints(ToSpawnPoints(map.spawns.propsSpawnPoints)),
      hungerGamesSpawnPoints(ToSpawnPoints(map.spawns.hungerGamesSpawnPoints)),
      firstTeamSpawnPoints(ToSpawnPoints(map.spawns.firstTeamSpawnPoints)),
      secondTeamSpawnPoints(ToSpawnPoints(map.spawns.secondTeamSpawnPoints)),
      evidenceSpawnPoints(ToSpawnPoints(map.spawns.evidenceSpawnPoints)) {}

MapSettings* MapSettings::instance() {
  // Reads the device that is current at the call, whereas OnEnable writes to the component's own
  // device.
  engine::Device* device = engine::Device::CurrentOrNull();
  if (device == nullptr) return nullptr;
  const auto* current = device->Find<CurrentMapSettings>();
  return current ? current->settings.Get() : nullptr;
}

void MapSettings::OnEnable() {
  auto* current = device().Find<CurrentMapSettings>();
  if (current == nullptr) current = &device().Emplace<CurrentMapSettings>();
  // The entry is reused, so enabling a second descriptor replaces the first.
  current->settings = this;
}

}  // namespace tavro::game
