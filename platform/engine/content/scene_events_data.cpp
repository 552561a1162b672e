/*
 * Reads the interactive part of a map: event objects with their clips, the event list, trigger
 * volumes and props. The work has two stages. First each entry is read and checked on its own,
 * including an object's references to its own clips; then ReadSceneEvents checks the references
 * between objects and events, which is possible only once both lists are complete. Errors are
 * thrown from the authored value at fault, so the content values are kept next to the parsed data.
 */
#include "platform/engine/content/scene_events_data.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace tavro::engine {

bool IsDamageType(EventObjectType type) {
  return type == EventObjectType::DamageSetActive || type == EventObjectType::DamageAnimate;
}

glm::vec3 ReadPositiveSize(const ContentObject& object) {
  const ContentValue size = object.Required("size");
  const glm::vec3 value = size.AsVec3();
  // Written as a negated test so that a NaN side fails too: every comparison with NaN is false,
  // while a plain "<= 0" test would let it through.
  if (!(value.x > 0.0f && value.y > 0.0f && value.z > 0.0f)) throw size.Error("every side must be greater than 0");
  return value;
}

namespace {

// The types that cannot work without a "toPlay" clip; ReadEventObject enforces that.
bool IsAnimatedType(EventObjectType type) {
  return type == EventObjectType::DamageAnimate || type == EventObjectType::Animate ||
         type == EventObjectType::AnimateTimeout;
}

EventObjectClip ReadClip(const ContentValue& value) {
  const ContentObject object = value.AsObject();
  EventObjectClip clip;
  const ContentValue name = object.Required("name");
  clip.name = name.AsString();
  if (clip.name.empty()) throw name.Error("must not be empty");
  // Without "length" the clip keeps the struct's default of 1 second.
  if (const auto length = object.Optional("length")) clip.length = length->AsFloatInRange(0.01f, 600.0f);
  clip.position = object.Vec3("position");
  clip.eulerAngles = object.Vec3("rotation", glm::vec3(0.0f));
  object.RejectUnknownMembers();
  return clip;
}

// A clip name of the object: empty, or one of its clips.
std::string ReadClipName(const ContentObject& object, std::string_view member, const SceneEventObjectData& data) {
  // Searches data.clips, so the clips must have been read before. An empty result means that the
  // member was left out; a name that matches no clip throws.
  const auto value = object.Optional(member);
  if (!value) return {};
  std::string name = value->AsString();
  for (const auto& clip : data.clips) {
    if (clip.name == name) return name;
  }
  throw value->Error(fmt::format("no clip \"{}\" in this object's clips", name));
}

SceneEventObjectData ReadEventObject(const ContentValue& value) {
  const ContentObject object = value.AsObject();
  SceneEventObjectData data;
  const ContentValue name = object.Required("name");
  data.name = name.AsString();
  if (data.name.empty()) throw name.Error("must not be empty");
  data.type = object.Enum("type", kEventObjectTypeNames);
  data.center = object.Vec3("center");
  data.size = ReadPositiveSize(object);
  data.eulerAngles = object.Vec3("rotation", glm::vec3(0.0f));
  // Damage types must give hit points, and for the other types the member is an error, so a value
  // that would have no effect does not go unnoticed.
  if (IsDamageType(data.type)) {
    data.hitPoints = object.Required("hitPoints").AsFloatInRange(1.0f, 1.0e6f);
  } else if (const auto hitPoints = object.Optional("hitPoints")) {
    throw hitPoints->Error("only DamageSetActive and DamageAnimate objects take hit points");
  }
  // Only the range is checked here, since the event list is not known yet; ReadSceneEvents checks
  // that the entry exists. The range starts at 0, so -1 can only mean that the member was left
  // out.
  if (const auto index = object.Optional("eventIndex")) data.eventIndex = index->AsIntInRange(0, 1000);
  std::set<std::string, std::less<>> clipNames;
  for (const ContentValue& item : object.OptionalArray("clips").Items()) {
    EventObjectClip clip = ReadClip(item);
    // Clips are referred to by name, so two with the same name in one object would be ambiguous.
    // Other objects may reuse the name.
    if (!clipNames.insert(clip.name).second) {
      throw item.AsObject().Required("name").Error(fmt::format("duplicate clip name \"{}\"", clip.name));
    }
    data.clips.push_back(std::move(clip));
  }
  // These three look names up in data.clips and therefore have to follow the loop above.
  data.toPlay = ReadClipName(object, "toPlay", data);
  data.resetClip = ReadClipName(object, "resetClip", data);
  data.returnClip = ReadClipName(object, "returnClip", data);
  if (IsAnimatedType(data.type) && data.toPlay.empty()) {
    throw object.Error("an animated object needs \"toPlay\"");
  }
  if (const auto speed = object.Optional("animationSpeed")) data.animationSpeed = speed->AsFloatInRange(0.01f, 100.0f);
  if (const auto endPoint = object.Optional("endPoint")) data.endPoint = endPoint->AsVec3();
  // endPoint is an optional rather than a zero vector, so the world origin remains a valid target
  // and is not taken for a missing one.
  if (data.type == EventObjectType::Move && !data.endPoint) throw object.Error("a Move object needs \"endPoint\"");
  // Holds a duration in seconds, so a larger value makes the move slower.
  if (const auto moveSpeed = object.Optional("moveSpeed")) data.moveSpeed = moveSpeed->AsFloatInRange(0.0f, 600.0f);
  if (const auto delay = object.Optional("returnDelay")) data.returnDelay = delay->AsFloatInRange(0.0f, 3600.0f);
  data.activator = object.Bool("activator", false);
  object.RejectUnknownMembers();
  return data;
}

SceneEventData ReadEvent(const ContentValue& value) {
  const ContentObject object = value.AsObject();
  SceneEventData event;
  event.type = object.Enum("type", kSceneEventTypeNames);
  // Taken as plain text here; ReadSceneEvents later checks that an object of this name exists.
  event.object = object.String("object");
  object.RejectUnknownMembers();
  return event;
}

SceneTriggerData ReadTrigger(const ContentValue& value) {
  const ContentObject object = value.AsObject();
  SceneTriggerData trigger;
  trigger.state = object.Enum("state", kTriggerStateNames);
  trigger.id = object.Int("id", 0);
  trigger.center = object.Vec3("center");
  trigger.size = ReadPositiveSize(object);
  object.RejectUnknownMembers();
  return trigger;
}

ScenePropData ReadProp(const ContentValue& value) {
  const ContentObject object = value.AsObject();
  ScenePropData prop;
  const ContentValue name = object.Required("name");
  prop.name = name.AsString();
  if (prop.name.empty()) throw name.Error("must not be empty");
  prop.offset = object.Float("offset", 0.0f);
  object.RejectUnknownMembers();
  return prop;
}

}  // namespace

SceneEventsData ReadSceneEvents(const ContentObject& root) {
  SceneEventsData data;
  // Kept beside the parsed list: entry i of both is the same object, which lets the checks below
  // raise their errors on the authored member.
  const ContentArray objects = root.OptionalArray("eventObjects");
  data.objects = objects.Map(ReadEventObject);
  const ContentArray events = root.OptionalArray("events");
  data.events = events.Map(ReadEvent);
  data.triggers = root.OptionalArray("triggers").Map(ReadTrigger);
  data.props = root.OptionalArray("props").Map(ReadProp);

  std::set<std::string, std::less<>> names;
  for (std::size_t i = 0; i < data.objects.size(); ++i) {
    const auto& object = data.objects[i];
    const ContentObject authored = objects.Items()[i].AsObject();
    if (!names.insert(object.name).second) {
      throw authored.Required("name").Error(fmt::format("duplicate event object name \"{}\"", object.name));
    }
    // The cast keeps the comparison signed. Compared as unsigned, -1 would become a huge number
    // and objects without an event would be refused. With 2 events, -1, 0 and 1 pass and 2 throws.
    if (object.eventIndex >= static_cast<int>(data.events.size())) {
      throw authored.Required("eventIndex")
          .Error(fmt::format("no entry {} in \"events\" ({} entries)", object.eventIndex, data.events.size()));
    }
    if (IsDamageType(object.type) && object.eventIndex < 0) {
      throw authored.Error("a damage object needs \"eventIndex\", the event it starts when broken");
    }
  }
  for (std::size_t i = 0; i < data.events.size(); ++i) {
    const auto& event = data.events[i];
    // At most one object can match, because the loop above has already refused duplicate names.
    const auto it = std::find_if(data.objects.begin(), data.objects.end(),
                                 [&event](const SceneEventObjectData& object) { return object.name == event.object; });
    const ContentValue objectName = events.Items()[i].AsObject().Required("object");
    if (it == data.objects.end()) throw objectName.Error(fmt::format("no event object \"{}\"", event.object));
    // An event may target an object of any type, so the checks in ReadEventObject are not enough:
    // a SetActive object without "toPlay" is valid alone, but not as the target of an
    // AnimationPlay event. The same goes for Move and "endPoint" below.
    if (event.type == SceneEventType::AnimationPlay && it->toPlay.empty()) {
      throw objectName.Error(fmt::format("event object \"{}\" has no \"toPlay\" clip to play", event.object));
    }
    if (event.type == SceneEventType::Move && !it->endPoint) {
      throw objectName.Error(fmt::format("event object \"{}\" has no \"endPoint\" to move to", event.object));
    }
  }
  return data;
}

}  // namespace tavro::engine
