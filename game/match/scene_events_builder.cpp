/*
 * Walks the map's scene data once and hangs game components on the scene objects it names,
 * throwing when one of those objects is absent. Event objects come first: each is configured from
 * its data, tied to one shared event system and remembered by name, so that the events can then be
 * resolved to them. Triggers and props follow and depend on neither. The objects under the event
 * and trigger roots must therefore exist before the build starts, while the event system and the
 * props get new objects here.
 */
#include "game/match/scene_events_builder.h"

#include <map>
#include <stdexcept>
#include <string>

#include "game/match/network_view.h"
#include "game/match/photon_event_object.h"
#include "game/match/photon_event_system.h"
#include "game/match/prop.h"
#include "game/match/props_controller.h"
#include "game/match/scene_renderer.h"
#include "game/match/trigger_handler.h"
#include "platform/engine/animation/animation.h"
#include "platform/engine/content/map_scene.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/transform.h"

namespace tavro::game {

namespace {

// Looks the object up by its path, root + "/" + name, and throws std::logic_error instead of
// returning null, so callers can use the reference unchecked.
engine::GameObject& SceneChild(engine::Device& device, std::string_view root, const std::string& name) {
  engine::GameObject* object = device.Find(std::string(root) + "/" + name);
  if (object == nullptr) throw std::logic_error("the map scene has no object " + std::string(root) + "/" + name);
  return *object;
}

// Puts the event component on the named holder and points its action, activation, collider and
// renderer fields at the holder's body child. The body is checked before any component is added,
// so a holder without one is left untouched when this throws.
PhotonEventObject& AddEventObject(engine::Device& device, const engine::SceneEventObjectData& data) {
  engine::GameObject& holder = SceneChild(device, engine::kMapEventObjectsObject, data.name);
  engine::GameObject* body = holder.FindChild(engine::kEventObjectBody);
  if (body == nullptr) throw std::logic_error("event object " + data.name + " has no body");

  auto& object = holder.AddComponent<PhotonEventObject>();
  object.objectType = data.type;
  object.eventIndex = data.eventIndex;
  object.objectHeals = data.hitPoints;
  object.toPlay = data.toPlay;
  object.resetClip = data.resetClip;
  object.returnClip = data.returnClip;
  object.animationSpeed = data.animationSpeed;
  object.returnDelay = data.returnDelay;
  object.moveSpeed = data.moveSpeed;
  object.actionObject = body;
  object.activationObject = body;
  object.activationCollider = body->GetComponent<engine::Collider>();
  object.activationRenderer = &body->AddComponent<SceneRenderer>();

  if (!data.clips.empty()) {
    auto& animation = body->AddComponent<engine::Animation>();
    animation.SetPlayAutomatically(false);
    // Each clip is entered twice under the same name: in the animation for its timing, and in
    // clipPoses for its position and rotation.
    for (const auto& clip : data.clips) {
      // Held at the last frame, so that the object stays where the clip took it.
      animation.AddClip({clip.name, clip.length, engine::WrapMode::ClampForever});
      object.clipPoses[clip.name] = {clip.position, engine::Euler(clip.eulerAngles)};
    }
    object.animation = &animation;
  }
  if (data.endPoint) {
    engine::GameObject& end = device.CreateObject("endPoint", &holder);
    end.transform().SetPosition(*data.endPoint);
    object.endPoint = &end.transform();
  }
  // The activator child is optional, unlike the body. Its renderer takes a copy of activeMaterial
  // as it stands now, so a later change to that field does not reach it.
  if (engine::GameObject* activator = holder.FindChild(engine::kEventObjectActivator)) {
    object.haveActivator = true;
    auto& renderer = activator->AddComponent<SceneRenderer>();
    renderer.material = object.activeMaterial;
    object.activator = &renderer;
  }
  return object;
}

}  // namespace

void BuildSceneEvents(engine::Device& device, const engine::MapSceneData& map) {
  const engine::SceneEventsData& scene = map.sceneEvents;
  // Without event objects no system is made and the scene's events are not read at all.
  if (!scene.objects.empty()) {
    engine::GameObject& systemObject = device.CreateObject("PhotonEventSystem");
    systemObject.AddComponent<NetworkView>().BindSceneView(kPhotonEventSystemViewId);
    auto& system = systemObject.AddComponent<PhotonEventSystem>();
    std::map<std::string, engine::Handle<PhotonEventObject>, std::less<>> byName;
    for (const auto& data : scene.objects) {
      PhotonEventObject& object = AddEventObject(device, data);
      object.eventSystem = &system;
      // A repeated name overwrites the earlier entry, so events then resolve to the last object of
      // that name.
      byName[data.name] = &object;
    }
    // Needs the finished name map, hence a second loop. An event that names an unknown object
    // makes at() throw std::out_of_range.
    for (const auto& event : scene.events) system.events.push_back({event.type, byName.at(event.object)});
  }

  // Triggers are matched by position, not by a stored name: the first entry belongs to "Trigger
  // 0", the second to "Trigger 1".
  for (std::size_t i = 0; i < scene.triggers.size(); ++i) {
    auto& handler =
        SceneChild(device, engine::kMapTriggersObject, "Trigger " + std::to_string(i)).AddComponent<TriggerHandler>();
    handler.triggerState = scene.triggers[i].state;
    handler.id = scene.triggers[i].id;
  }

  if (!scene.props.empty()) {
    engine::GameObject& propsObject = device.CreateObject("Props");
    auto& controller = propsObject.AddComponent<PropsController>();
    for (std::size_t i = 0; i < scene.props.size(); ++i) {
      engine::GameObject& shape = device.CreateObject(scene.props[i].name, &propsObject);
      auto& prop = shape.AddComponent<Prop>();
      prop.name = scene.props[i].name;
      prop.offset = scene.props[i].offset;
      // The id equals the prop's index in controller.props, because both follow the map's order:
      // the third prop gets id 2. Reordering the map's list changes the ids.
      prop.id = static_cast<int>(i);
      shape.SetActive(false);
      controller.props.push_back(&prop);
    }
  }
}

}  // namespace tavro::game
