/*
 * Loads the shipped content once, builds maps from it on a fresh device and compares the resulting
 * scene with the data it came from. Constructing the fixture registers the scenes, loads one by
 * name and takes a single step, so a test body starts from a built scene. The fixture also keeps
 * its device current, which lets static physics queries be made without naming a device. The last
 * suite repeats one set of spawn point checks for five maps.
 */
#include "platform/engine/content/map_scene.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/content/content_registry.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/scenes.h"
#include "platform/engine/transform.h"

namespace tavro::engine {
namespace {

// The content is parsed on the first call and kept for the rest of the program, so the returned
// reference stays valid and repeated lookups give the same addresses. One test depends on that
// when it compares pointers.
const MapCatalogue& ShippedMaps() {
  static const LoadedContent content = [] {
    const char* source = std::getenv("TAVRO_SOURCE_DIR");
    // A throw here leaves the static uninitialised, so the next call tries the load again and
    // another test reports the same cause.
    if (source == nullptr) throw std::runtime_error("TAVRO_SOURCE_DIR is not set");
    return LoadAllContent(std::filesystem::path(source) / "content");
  }();
  return content.Get<MapCatalogue>();
}

// A device with every shipped map registered, showing the named one.
struct LoadedMap {
  explicit LoadedMap(const std::string& name) {
    // The hook runs for the map being built and records its name only if the descriptor component
    // is already attached, so hookSaw also checks that order. It captures this, so the fixture
    // must stay where it was constructed.
    RegisterMapScenes(device.scenes(), ShippedMaps(), [this](GameObject& descriptor, const MapSceneData& data) {
      hookSaw = descriptor.GetComponent<MapSceneDescriptor>() != nullptr ? data.mapName : "(no descriptor)";
    });
    device.LoadScene(name);
    device.Step(1.0 / 60.0);
  }
  Device device;
  // Declared after the device because members are built in order and destroyed in reverse: the
  // scope needs a live device at both ends.
  Device::Scope scope{device};
  std::string hookSaw;
};

TEST(MapScene, BuildsGeometryEventPointsAndDescriptor) {
  LoadedMap loaded("Plaza");
  Device& device = loaded.device;
  EXPECT_EQ(device.ActiveSceneName(), "Plaza");
  EXPECT_EQ(loaded.hookSaw, "Plaza");

  const MapSceneData& data = *ShippedMaps().Find("Plaza");
  GameObject* geometry = device.Find(kMapGeometryObject);
  ASSERT_NE(geometry, nullptr);
  auto boxes = geometry->GetComponentsInChildren<BoxCollider>();
  ASSERT_EQ(boxes.size(), data.geometry.size());
  // Boxes and data are paired by index, so this also requires the children to come back in the
  // order of the geometry list. The size check above must be an ASSERT, or a longer box list would
  // read past the data.
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i]->size(), data.geometry[i].size);
    EXPECT_EQ(boxes[i]->gameObject().layer(), data.geometry[i].layer);
    EXPECT_EQ(boxes[i]->gameObject().tag(), data.geometry[i].tag);
  }
  EXPECT_FALSE(device.FindGameObjectsWithTag("Ladder").empty());

  GameObject* descriptor = device.Find(kMapDescriptorObject);
  ASSERT_NE(descriptor, nullptr);
  ASSERT_NE(descriptor->GetComponent<MapSceneDescriptor>(), nullptr);
  // Compares addresses, not contents: the descriptor has to refer to the catalogue's own entry and
  // not to a copy.
  EXPECT_EQ(&descriptor->GetComponent<MapSceneDescriptor>()->map(), &data);

  ASSERT_FALSE(data.eventPoints.empty());
  GameObject* point = device.Find(std::string(kMapEventPointsObject) + "/" + data.eventPoints[0].name);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->transform().position(), data.eventPoints[0].point.position);
}

TEST(MapScene, BuildsEventObjectsShootableAndTriggerVolumesThatDoNotBlock) {
  LoadedMap loaded("Forest");
  Device& device = loaded.device;
  const SceneEventsData& scene = ShippedMaps().Find("Forest")->sceneEvents;
  ASSERT_FALSE(scene.objects.empty());
  ASSERT_FALSE(scene.triggers.empty());
  for (const SceneEventObjectData& data : scene.objects) {
    GameObject* body =
        device.Find(std::string(kMapEventObjectsObject) + "/" + data.name + "/" + std::string(kEventObjectBody));
    ASSERT_NE(body, nullptr) << data.name;
    EXPECT_EQ(body->tag(), kEventObjectTag);
    EXPECT_EQ(body->layer(), layers::EventObject);
    EXPECT_EQ(body->transform().position(), data.center);
    // Checks both directions: an activator object must exist when the data asks for one and be
    // absent when it does not.
    EXPECT_EQ(device.Find(std::string(kMapEventObjectsObject) + "/" + data.name + "/" +
                          std::string(kEventObjectActivator)) != nullptr,
              data.activator);
  }
  // A ray through the trap volume passes on to whatever lies behind it.
  const SceneTriggerData& trap = scene.triggers[0];
  GameObject* volume = device.Find(std::string(kMapTriggersObject) + "/Trigger 0");
  ASSERT_NE(volume, nullptr);
  ASSERT_NE(volume->GetComponent<BoxCollider>(), nullptr);
  EXPECT_TRUE(volume->GetComponent<BoxCollider>()->isTrigger());
  EXPECT_EQ(volume->layer(), layers::Trigger);
  // The ray runs from 5 m above the trap's centre to 5 m below it, so it passes through the volume
  // and needs something solid within that reach.
  const auto hit = Physics::Raycast(trap.center + glm::vec3(0, 5, 0), glm::vec3(0, -1, 0), 10.0f);
  ASSERT_TRUE(hit.has_value());
  EXPECT_NE(&hit->collider->gameObject(), volume);
}

TEST(MapScene, RotatedBoxesBlockAlongTheirTurnedFaces) {
  LoadedMap loaded("Arena");
  // The cover at (-10, -10) is a 2 m box turned 45° about y: its corner
  // reaches sqrt(2) m from the centre along x, past the 1 m of an unturned box.
  const auto hit = Physics::Raycast(glm::vec3(-13.0f, 0.5f, -10.0f), glm::vec3(1, 0, 0), 5.0f);
  ASSERT_TRUE(hit.has_value());
  // Expected x is -11.414. An unturned box would be hit at -11, which is 0.414 m off and far
  // outside the tolerance.
  EXPECT_NEAR(hit->point.x, -10.0f - 1.41421f, 1e-3f);
}

// Every point of every list stands on geometry, clear of it and inside the walls.
class ShippedMapGeometry : public ::testing::TestWithParam<std::string> {};

TEST_P(ShippedMapGeometry, SpawnPointsStandOnFloorsInsideWalls) {
  LoadedMap loaded(GetParam());
  const MapSceneData& data = *ShippedMaps().Find(GetParam());
  const std::vector<std::pair<const char*, const std::vector<ScenePoint>*>> lists = {
      {"weaponBoxSpawnPoints", &data.spawns.weaponBoxSpawnPoints},
      {"randomSpawnPoints", &data.spawns.randomSpawnPoints},
      {"propsSpawnPoints", &data.spawns.propsSpawnPoints},
      {"hungerGamesSpawnPoints", &data.spawns.hungerGamesSpawnPoints},
      {"firstTeamSpawnPoints", &data.spawns.firstTeamSpawnPoints},
      {"secondTeamSpawnPoints", &data.spawns.secondTeamSpawnPoints},
      {"evidenceSpawnPoints", &data.spawns.evidenceSpawnPoints},
  };
  const glm::vec3 down(0, -1, 0);
  const glm::vec3 sides[] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const auto& [list, points] : lists) {
    for (std::size_t i = 0; i < points->size(); ++i) {
      const glm::vec3 at = (*points)[i].position;
      SCOPED_TRACE(std::string(list) + "/" + std::to_string(i));
      // A point may hover up to 1.5 m above its floor. A miss ends the test for this map, since
      // the normal below could not be read.
      const auto floor = Physics::Raycast(at, down, 1.5f);
      ASSERT_TRUE(floor.has_value()) << "nothing under the point";
      // A normal with y above 0.9 allows a tilt of about 25 degrees at most.
      EXPECT_GT(floor->normal.y, 0.9f) << "stands on a slope or a side";
      EXPECT_TRUE(Physics::OverlapSphere(at, 0.05f).empty()) << "inside geometry";
      for (const glm::vec3& side : sides) {
        // Four level rays must each meet something within 200 m. This catches a point beyond the
        // walls or a gap in line with it.
        EXPECT_TRUE(Physics::Raycast(at, side, 200.0f).has_value()) << "open towards the outside";
      }
    }
  }
  const auto cameraFloor = Physics::Raycast(data.camera.position, down, 100.0f);
  EXPECT_TRUE(cameraFloor.has_value()) << "camera outside the map";
}

// The names are listed by hand, so a new map gets these checks only once it is added here. They
// double as test name suffixes, which must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Maps, ShippedMapGeometry, ::testing::Values("House", "Arena", "Forest", "Plaza", "Quarry"),
                         [](const auto& test) { return test.param; });

}  // namespace
}  // namespace tavro::engine
