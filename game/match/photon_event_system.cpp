/*
 * Runs the scene's events by their position in the events list, so that list needs the same order
 * on every peer. StartEvent only sends a buffered call; the work is done in EventProcessing when
 * the handler registered in Awake receives it. That method breaks the objects that trigger the
 * event and then makes the entry's own object act. A state probe, present between Awake and
 * OnDestroy, reports how the event objects stand.
 */
#include "game/match/photon_event_system.h"

#include <cmath>
#include <optional>
#include <string>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "game/match/match_event_log.h"
#include "game/match/network_view.h"
#include "game/match/photon_event_object.h"
#include "game/match/scene_instance.h"
#include "game/match/state_probes.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {

namespace {

constexpr const char* kEventProcessingRpc = "EventProcessing";

constexpr const char* kSceneEventsProbe = "scene_events";

// With a step of 0.1, 1.26 is 12.6 steps, which round to 13 and give about 1.3; with a step of 1,
// 89.6 gives 90.
double RoundedTo(float value, double step) { return std::round(static_cast<double>(value) / step) * step; }

nlohmann::json RoundedVec(const glm::vec3& value, double step) {
  return nlohmann::json::array({RoundedTo(value.x, step), RoundedTo(value.y, step), RoundedTo(value.z, step)});
}

// Per event object, by name: whether it acted, returned and broke, whether
// its body shows, and where its body stands (to a tenth of a metre and a degree).
std::optional<nlohmann::json> SceneEventsProbe(engine::Device& device) {
  auto objects = device.world().FindObjectsOfType<PhotonEventObject>(true);
  // A scene without event objects yields no value at all, not an empty object.
  if (objects.empty()) return std::nullopt;
  nlohmann::json shown = nlohmann::json::object();
  for (const PhotonEventObject* object : objects) {
    nlohmann::json state = {{"acted", object->isDone},
                            {"returned", object->returned()},
                            {"broken", object->IsDamageType() && !object->canDamage}};
    if (const engine::GameObject* body = object->actionObject) {
      state["shown"] = body->activeSelf();
      state["position"] = RoundedVec(body->transform().position(), 0.1);
      state["rotation"] = RoundedVec(body->transform().eulerAngles(), 1.0);
    }
    // Names need to be unique among event objects, since a later object of the same name replaces
    // the earlier entry.
    shown[object->gameObject().name()] = std::move(state);
  }
  return shown;
}

std::string_view SceneEventTypeName(PhotonEventSystem::PhotonEventType type) {
  for (const auto& entry : engine::kSceneEventTypeNames) {
    if (entry.value == type) return entry.name;
  }
  // A type missing from the name table is reported under the name of Event's default type.
  return "SetActive";
}

}  // namespace

// Each device has its own instance, so the answer depends on which device is current at the call;
// with no current device it is null.
PhotonEventSystem* PhotonEventSystem::instance() {
  engine::Device* device = engine::Device::CurrentOrNull();
  return device != nullptr ? SceneInstance<PhotonEventSystem>::Of(*device) : nullptr;
}

void PhotonEventSystem::Awake() {
  view_ = gameObject().GetComponent<NetworkView>();
  if (!view_) throw std::logic_error("PhotonEventSystem needs a NetworkView on its object");
  view_->RegisterRpc(kEventProcessingRpc, [this](const realtime::RpcArgs& args, const realtime::RpcInfo& info) {
    // Null both for a call without arguments and for a first argument that is not an int.
    const int* index = RpcArg<int>(args, 0);
    if (index == nullptr) {
      spdlog::warn("{}: EventProcessing from {} without an event index, ignored", device().name(), info.sender);
      return;
    }
    EventProcessing(*index);
  });
  // Set as it wakes: buffered events may arrive before the first frame.
  SceneInstance<PhotonEventSystem>::Set(device(), *this);
  // The probe captures the device, not this component, and searches the world anew at each call.
  engine::Device& owner = device();
  StateProbes::Of(owner).Set(kSceneEventsProbe, [&owner] { return SceneEventsProbe(owner); });
}

void PhotonEventSystem::OnDestroy() { StateProbes::Of(device()).Remove(kSceneEventsProbe); }

// The index is not checked here: an object left at the default eventIndex of -1 still sends its
// call, and EventProcessing drops it with a warning.
void PhotonEventSystem::StartEvent(int eventIndex) {
  if (view_) view_->Rpc(kEventProcessingRpc, realtime::RpcTarget::AllBuffered, {eventIndex});
}

void PhotonEventSystem::EventProcessing(int eventIndex) {
  // With 4 events, 0 to 3 pass. The sign is tested first because the index is cast to an unsigned
  // type below.
  if (eventIndex < 0 || eventIndex >= static_cast<int>(events.size())) {
    spdlog::warn("{}: EventProcessing({}) outside the {} scene events, ignored", device().name(), eventIndex,
                 events.size());
    return;
  }
  const Event& event = events[static_cast<std::size_t>(eventIndex)];
  PhotonEventObject* object = event.eventObject.Get();
  const std::string objectName = object != nullptr ? object->gameObject().name() : std::string();
  spdlog::info("{}: scene event {} ({} {})", device().name(), eventIndex, SceneEventTypeName(event.photonEventType),
               objectName);
  LogMatchEvent("scene_event", {{"index", eventIndex},
                                {"type", std::string(SceneEventTypeName(event.photonEventType))},
                                {"object", objectName}});
  // Whatever broke to start this event is broken on every peer, so that
  // nobody announces it a second time.
  for (auto* candidate : device().world().FindObjectsOfType<PhotonEventObject>(true)) {
    // Matches the index an object triggers, not the entry's target: a shot switch with eventIndex
    // 2 may move a door that is the object of events[2]. Break itself passes over types that take
    // no damage.
    if (candidate->eventIndex == eventIndex) candidate->Break();
  }
  // An entry whose object is gone has still been logged and has still broken its triggers; only
  // the action is skipped.
  if (object == nullptr) return;
  switch (event.photonEventType) {
    case PhotonEventType::AnimationPlay: object->PlayObjectAnimation(); break;
    case PhotonEventType::SetActive: object->SetActive(); break;
    case PhotonEventType::Move: object->MoveObject(); break;
  }
}

// Reaches only objects that are the target of an entry. Reset leaves canDamage and the hit points
// alone, so a broken object goes back to its starting state but cannot be shot again.
void PhotonEventSystem::ResetAllEventObjects() {
  for (const Event& event : events) {
    if (auto* object = event.eventObject.Get()) object->Reset();
  }
}

}  // namespace tavro::game
