#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/content/content_reader.h"

namespace tavro::engine {

// What an interactive scene object does (the game's event objects).
enum class EventObjectType {
  DamageSetActive = 0,
  DamageAnimate = 1,
  Animate = 2,
  Move = 3,
  AnimateTimeout = 4,
  SetActive = 5
};

inline constexpr std::array<EnumName<EventObjectType>, 6> kEventObjectTypeNames = {{
    {"DamageSetActive", EventObjectType::DamageSetActive},
    {"DamageAnimate", EventObjectType::DamageAnimate},
    {"Animate", EventObjectType::Animate},
    {"Move", EventObjectType::Move},
    {"AnimateTimeout", EventObjectType::AnimateTimeout},
    {"SetActive", EventObjectType::SetActive},
}};

// What an entry of the scene's event list makes its object do.
enum class SceneEventType { AnimationPlay = 0, SetActive = 1, Move = 2 };

inline constexpr std::array<EnumName<SceneEventType>, 3> kSceneEventTypeNames = {{
    {"AnimationPlay", SceneEventType::AnimationPlay},
    {"SetActive", SceneEventType::SetActive},
    {"Move", SceneEventType::Move},
}};

// What a trigger volume does to the local character that enters it.
enum class TriggerState {
  CallHelicopter = 0,
  StartHelicopter = 1,
  CallPhotonEvent = 2,
  Damage = 3,
  ActiveDeathrunEnd = 4,
  TrapActivation = 5,
  PickUpWeapon = 6,
  Catcher = 7,
  Transform = 8,
};

inline constexpr std::array<EnumName<TriggerState>, 9> kTriggerStateNames = {{
    {"CallHelicopter", TriggerState::CallHelicopter},
    {"StartHelicopter", TriggerState::StartHelicopter},
    {"CallPhotonEvent", TriggerState::CallPhotonEvent},
    {"Damage", TriggerState::Damage},
    {"ActiveDeathrunEnd", TriggerState::ActiveDeathrunEnd},
    {"TrapActivation", TriggerState::TrapActivation},
    {"PickUpWeapon", TriggerState::PickUpWeapon},
    {"Catcher", TriggerState::Catcher},
    {"Transform", TriggerState::Transform},
}};

// Whether objects of `type` take damage and break.
bool IsDamageType(EventObjectType type);

// The required "size" of a box in the scene; every side must be greater than 0.
glm::vec3 ReadPositiveSize(const ContentObject& object);

// A clip of an event object: over `length` seconds (at speed 1) the object
// goes from where it stands to this world pose.
struct EventObjectClip {
  std::string name;
  float length = 1.0f;
  glm::vec3 position{0.0f};
  glm::vec3 eulerAngles{0.0f};
};

struct SceneEventObjectData {
  std::string name;  // unique in the map; the object's name under the event objects' root
  EventObjectType type = EventObjectType::SetActive;
  glm::vec3 center{0.0f};
  glm::vec3 size{1.0f};
  glm::vec3 eulerAngles{0.0f};
  float hitPoints = 0.0f;  // the damage types break when it is spent
  int eventIndex = -1;     // the entry of the event list it starts when broken; -1 for none
  std::vector<EventObjectClip> clips;
  std::string toPlay;
  std::string resetClip;
  std::string returnClip;
  float animationSpeed = 1.0f;
  std::optional<glm::vec3> endPoint;  // where a move goes
  float moveSpeed = 1.0f;             // seconds a move (and the move back) takes
  float returnDelay = 0.0f;           // > 0: returns to its first state this long after acting
  bool activator = false;             // an indicator showing whether the object is still armed
};

struct SceneEventData {
  SceneEventType type = SceneEventType::SetActive;
  std::string object;  // name of an event object of the map
};

struct SceneTriggerData {
  TriggerState state = TriggerState::Damage;
  int id = 0;  // the damage of Damage and Catcher volumes
  glm::vec3 center{0.0f};
  glm::vec3 size{1.0f};
};

struct ScenePropData {
  std::string name;
  float offset = 0.0f;  // height above a disguised character's origin
};

struct SceneEventsData {
  std::vector<SceneEventObjectData> objects;
  std::vector<SceneEventData> events;
  std::vector<SceneTriggerData> triggers;
  std::vector<ScenePropData> props;
};

// Reads the optional "eventObjects", "events", "triggers" and "props" of a
// map document; each cross reference (an event's object, an object's event
// index and clips) is checked, every fault is a ContentError.
SceneEventsData ReadSceneEvents(const ContentObject& root);

}  // namespace tavro::engine
