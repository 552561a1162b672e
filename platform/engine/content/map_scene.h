#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/engine/component.h"
#include "platform/engine/content/map_scene_data.h"

namespace tavro::engine {

class Device;
class GameObject;
class SceneManager;

// Sits on a map scene's descriptor object and holds the map's data (spawn
// lists, camera point, names) for the game's scene components to read.
class MapSceneDescriptor : public Component {
 public:
  explicit MapSceneDescriptor(std::shared_ptr<const MapSceneData> map);

  [[nodiscard]] const MapSceneData& map() const { return *map_; }
  [[nodiscard]] const std::shared_ptr<const MapSceneData>& sharedMap() const { return map_; }

 private:
  std::shared_ptr<const MapSceneData> map_;
};

// The root objects of a built map scene.
inline constexpr std::string_view kMapGeometryObject = "Geometry";        // one child per static box
inline constexpr std::string_view kMapDescriptorObject = "MapSettings";   // carries the MapSceneDescriptor
inline constexpr std::string_view kMapEventPointsObject = "EventPoints";  // one child per named point
// One child per event object, named like it, holding its "body" (box collider
// tagged "EventObject" on the EventObject layer) and, when it has one, its "activator".
inline constexpr std::string_view kMapEventObjectsObject = "EventObjects";
inline constexpr std::string_view kEventObjectBody = "body";
inline constexpr std::string_view kEventObjectActivator = "activator";
inline constexpr std::string_view kEventObjectTag = "EventObject";
// One child per trigger volume ("Trigger 0", ...): a trigger box collider on the Trigger layer.
inline constexpr std::string_view kMapTriggersObject = "Triggers";

// Runs once the descriptor object exists, so that the game can add its own
// scene components to it while the scene is being built.
using MapSceneHook = std::function<void(GameObject& descriptor, const MapSceneData& map)>;

// Builds the map into the device's world: a static box collider per piece of
// geometry (with its layer and tag), the named event points, the event
// objects and trigger volumes as plain objects, and the descriptor object. Components wake once the whole scene exists.
void BuildMapScene(Device& device, const std::shared_ptr<const MapSceneData>& map, const MapSceneHook& hook = {});

// Registers every map of the catalogue as a scene of that map's name.
void RegisterMapScenes(SceneManager& scenes, const MapCatalogue& catalogue, MapSceneHook hook = {});

}  // namespace tavro::engine
