/*
 * Runs two simulated devices side by side to check that MapSettings::instance() answers for the
 * device whose Scope is current, and is null while that device has no map. Prepare has to register
 * the map scenes, each with a MapSettings component, before a device loads one. The last test
 * builds MapSettings straight from scene data and checks the rotations it derives.
 */
#include "game/match/map_settings.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "platform/engine/content/content_registry.h"
#include "platform/engine/content/map_scene.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scenes.h"

namespace tavro::game {
namespace {

const engine::MapCatalogue& ShippedMaps() {
  // Loaded once, on first use, and kept for the whole run, so the returned reference stays valid
  // and the tests share one catalogue.
  static const engine::LoadedContent content = [] {
    const char* source = std::getenv("TAVRO_SOURCE_DIR");
    if (source == nullptr) throw std::runtime_error("TAVRO_SOURCE_DIR is not set");
    return engine::LoadAllContent(std::filesystem::path(source) / "content");
  }();
  return content.Get<engine::MapCatalogue>();
}

void Prepare(engine::Device& device) {
  engine::RegisterMapScenes(device.scenes(), ShippedMaps(),
                            [](engine::GameObject& descriptor, const engine::MapSceneData& map) {
                              descriptor.AddComponent<MapSettings>(map);
                            });
  // A scene without a MapSettings, so a device can leave its map without entering another.
  device.scenes().Register("Launcher", [](engine::Device&) {});
}

TEST(MapSettings, InstanceIsTheCurrentDevicesEnabledDescriptor) {
  engine::Device house;
  engine::Device plaza;
  Prepare(house);
  Prepare(plaza);
  house.LoadScene("House");
  house.Step(1.0 / 60.0);
  {
    engine::Device::Scope scope(plaza);
    EXPECT_EQ(MapSettings::instance(), nullptr);  // plaza has loaded no map yet
  }
  plaza.LoadScene("Plaza");
  plaza.Step(1.0 / 60.0);

  const engine::MapSceneData& data = *ShippedMaps().Find("House");
  {
    engine::Device::Scope scope(house);
    MapSettings* settings = MapSettings::instance();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->mapName, data.displayName);
    EXPECT_EQ(settings->mapSprite, data.preview);
    EXPECT_EQ(settings->evidenceSpawnPoints.size(), data.spawns.evidenceSpawnPoints.size());
    EXPECT_EQ(settings->firstTeamSpawnPoints.size(), data.spawns.firstTeamSpawnPoints.size());
    EXPECT_EQ(settings->firstTeamSpawnPoints[4].position, data.spawns.firstTeamSpawnPoints[4].position);
  }
  {
    // Both maps are loaded by now, so one instance shared by the whole process would fail either
    // this block or the one above.
    engine::Device::Scope scope(plaza);
    ASSERT_NE(MapSettings::instance(), nullptr);
    EXPECT_EQ(MapSettings::instance()->mapName, ShippedMaps().Find("Plaza")->displayName);
  }

  house.LoadScene("Launcher");  // the map's descriptor goes with its scene
  house.Step(1.0 / 60.0);
  engine::Device::Scope scope(house);
  EXPECT_EQ(MapSettings::instance(), nullptr);
}

TEST(MapSettings, PointsTurnByTheirAuthoredAngles) {
  // A copy, because the shared catalogue must keep its authored angles.
  engine::MapSceneData data = *ShippedMaps().Find("Arena");
  data.spawns.randomSpawnPoints[0].eulerAngles = glm::vec3(0, 90, 0);
  data.camera.eulerAngles = glm::vec3(90, 0, 0);
  const MapSettings settings(data);
  // Forward is +z: 90 degrees about y takes (0, 0, 1) to (1, 0, 0), and 90 degrees about x takes
  // it to (0, -1, 0). The tolerance absorbs float error in the sines and cosines.
  const glm::vec3 facing = settings.randomSpawnPoints[0].rotation * glm::vec3(0, 0, 1);
  EXPECT_NEAR(glm::distance(facing, glm::vec3(1, 0, 0)), 0.0f, 1e-5f);  // turned right
  const glm::vec3 looking = settings.mapCamera.rotation * glm::vec3(0, 0, 1);
  EXPECT_NEAR(glm::distance(looking, glm::vec3(0, -1, 0)), 0.0f, 1e-5f);  // pitched down
}

}  // namespace
}  // namespace tavro::game
