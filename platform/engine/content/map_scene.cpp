/*
 * Turns loaded map data into objects in a device's world. RegisterMapScenes wraps each map of a
 * catalogue in a callback, and when a scene's callback runs, BuildMapScene creates the scene's
 * root objects and their children. The descriptor comes last, so the hook runs when geometry,
 * event points, event objects and triggers already exist. Map data is shared by pointer, never
 * copied.
 */
#include "platform/engine/content/map_scene.h"

#include <string>
#include <utility>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/math.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/scenes.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"

namespace tavro::engine {

MapSceneDescriptor::MapSceneDescriptor(std::shared_ptr<const MapSceneData> map) : map_(std::move(map)) {}

void BuildMapScene(Device& device, const std::shared_ptr<const MapSceneData>& map, const MapSceneHook& hook) {
  // Lives until the function returns, so components the hook adds also wake only after the whole
  // scene is built.
  World::Batch batch(device.world());

  GameObject& geometry = device.CreateObject(std::string(kMapGeometryObject));
  for (std::size_t i = 0; i < map->geometry.size(); ++i) {
    const StaticBox& box = map->geometry[i];
    GameObject& piece = device.CreateObject("Box " + std::to_string(i), &geometry);
    piece.SetLayer(box.layer);
    piece.SetTag(box.tag);
    piece.transform().SetPositionAndRotation(box.center, Euler(box.eulerAngles));
    piece.AddComponent<BoxCollider>().SetSize(box.size);
  }

  GameObject& eventPoints = device.CreateObject(std::string(kMapEventPointsObject));
  for (const NamedScenePoint& point : map->eventPoints) {
    GameObject& place = device.CreateObject(point.name, &eventPoints);
    place.transform().SetPositionAndRotation(point.point.position, Euler(point.point.eulerAngles));
  }

  GameObject& eventObjects = device.CreateObject(std::string(kMapEventObjectsObject));
  for (const SceneEventObjectData& data : map->sceneEvents.objects) {
    GameObject& holder = device.CreateObject(data.name, &eventObjects);
    holder.transform().SetPositionAndRotation(data.center, Euler(data.eulerAngles));
    GameObject& body = device.CreateObject(std::string(kEventObjectBody), &holder);
    body.SetLayer(layers::EventObject);
    body.SetTag(std::string(kEventObjectTag));
    body.AddComponent<BoxCollider>().SetSize(data.size);
    if (data.activator) {
      GameObject& activator = device.CreateObject(std::string(kEventObjectActivator), &holder);
      // Puts the indicator 0.1 above the top of the box, in the holder's own frame so that it
      // follows the holder's rotation: a box 2 high gives 2 * 0.5 + 0.1 = 1.1.
      activator.transform().SetLocalPosition(glm::vec3(0.0f, data.size.y * 0.5f + 0.1f, 0.0f));
    }
  }

  GameObject& triggers = device.CreateObject(std::string(kMapTriggersObject));
  for (std::size_t i = 0; i < map->sceneEvents.triggers.size(); ++i) {
    // Only center and size reach the object. State and id stay in the map data, where the number
    // in the object's name is the index to look them up.
    const SceneTriggerData& data = map->sceneEvents.triggers[i];
    GameObject& volume = device.CreateObject("Trigger " + std::to_string(i), &triggers);
    volume.SetLayer(layers::Trigger);
    volume.transform().SetPosition(data.center);
    auto& collider = volume.AddComponent<BoxCollider>();
    collider.SetSize(data.size);
    collider.SetIsTrigger(true);
  }

  GameObject& descriptor = device.CreateObject(std::string(kMapDescriptorObject));
  descriptor.AddComponent<MapSceneDescriptor>(map);
  // The hook is optional, and calling an empty std::function would throw.
  if (hook) hook(descriptor, *map);
}

void RegisterMapScenes(SceneManager& scenes, const MapCatalogue& catalogue, MapSceneHook hook) {
  // The scene callbacks share one hook, and each captures its map's shared_ptr, so both outlive
  // this call and the catalogue.
  auto sharedHook = std::make_shared<const MapSceneHook>(std::move(hook));
  for (const auto& map : catalogue.Maps()) {
    scenes.Register(map->mapName, [map, sharedHook](Device& device) { BuildMapScene(device, map, *sharedHook); });
  }
}

}  // namespace tavro::engine
