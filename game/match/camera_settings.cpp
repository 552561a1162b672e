/*
 * Reads the camera tuning values from authored content and stops with an error at the first member
 * that breaks a rule, so callers get either complete data or an exception. Unknown members are
 * rejected too, both in the object and in each curve key.
 */
#include "game/match/camera_settings.h"

#include <cmath>

#include "platform/engine/content/content_reader.h"

namespace tavro::game {
namespace {

// Zero is allowed, so an effect can be turned off; one negative component fails the whole vector.
glm::vec3 NonNegativeVec3(const engine::ContentObject& object, std::string_view member) {
  const glm::vec3 value = object.Vec3(member);
  if (value.x < 0.0f || value.y < 0.0f || value.z < 0.0f) {
    throw object.Required(member).Error("must not have a negative component");
  }
  return value;
}

}  // namespace

CameraSettingsData ReadCameraSettings(const engine::ContentObject& object) {
  CameraSettingsData data;
  data.shakeStrength = NonNegativeVec3(object, "shakeStrength");
  data.bobExaggeration = object.Float("bobExaggeration");
  if (data.bobExaggeration < 0.0f) throw object.Required("bobExaggeration").Error("must not be negative");
  data.multiplier = NonNegativeVec3(object, "multiplier");
  // The 1 is the least number of keys, so an empty curve is refused.
  const engine::ContentArray keys = object.Array("swayCurve", 1);
  for (std::size_t i = 0; i < keys.Size(); ++i) {
    const engine::ContentObject key = keys[i].AsObject();
    engine::CurveKey read{key.Float("time"), key.Float("value"), key.Float("inTangent", 0.0f),
                          key.Float("outTangent", 0.0f)};
    // Times must strictly rise: 0, 0.5, 0.5 fails at the third key. The first key has nothing
    // before it and may start at any time.
    if (!data.swayCurve.empty() && read.time <= data.swayCurve.back().time) {
      throw key.Required("time").Error("must be later than the key before it");
    }
    // Without this, a misspelled tangent would quietly fall back to 0.
    key.RejectUnknownMembers();
    data.swayCurve.push_back(read);
  }
  object.RejectUnknownMembers();
  return data;
}

}  // namespace tavro::game
