/*
 * Holds the allowed ranges of the movement settings and applies them to settings built in code and
 * to settings read from content. One table drives both paths, so a float field added there is read
 * and range-checked without further code. Relations between fields are checked after the single
 * ranges, because they only make sense on a complete set of values.
 */
#include "platform/movement/movement_settings.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/engine/content/content_reader.h"

namespace tavro::movement {
namespace {

// Pairs the content name with a pointer to member, so one loop can reach each field as
// settings.*field. Both bounds are inclusive.
struct FloatField {
  const char* name;
  float MovementSettings::*field;
  float min;
  float max;
};

// Ranges: a speed or size of zero would leave the character stuck or shapeless.
constexpr FloatField kFloatFields[] = {
    {"walkSpeed", &MovementSettings::walkSpeed, 0.0f, 100.0f},
    {"runSpeed", &MovementSettings::runSpeed, 0.0f, 100.0f},
    {"crouchSpeed", &MovementSettings::crouchSpeed, 0.0f, 100.0f},
    {"jumpHeight", &MovementSettings::jumpHeight, 0.0f, 100.0f},
    {"gravity", &MovementSettings::gravity, 0.0f, 1000.0f},
    {"radius", &MovementSettings::radius, 0.01f, 10.0f},
    {"height", &MovementSettings::height, 0.02f, 20.0f},
    {"crouchHeight", &MovementSettings::crouchHeight, 0.02f, 20.0f},
    {"stepOffset", &MovementSettings::stepOffset, 0.0f, 10.0f},
    {"slopeLimit", &MovementSettings::slopeLimit, 0.0f, 90.0f},
    {"climbingSpeed", &MovementSettings::climbingSpeed, 0.0f, 100.0f},
    {"grabbingTime", &MovementSettings::grabbingTime, 0.0f, 10.0f},
    {"skinWidth", &MovementSettings::skinWidth, 0.001f, 1.0f},
    {"maxPitch", &MovementSettings::maxPitch, 0.0f, 90.0f},
};

// The checks between fields; empty when they hold.
std::string RelationFault(const MovementSettings& settings) {
  // The character places the capsule's centre at half its height, so the height includes both
  // round ends and cannot be less than two radii. Only the first broken relation is reported.
  if (settings.height < 2.0f * settings.radius) return "height must be at least twice the radius";
  if (settings.crouchHeight < 2.0f * settings.radius) return "crouchHeight must be at least twice the radius";
  if (settings.crouchHeight > settings.height) return "crouchHeight must not exceed height";
  if (settings.stepOffset >= settings.crouchHeight) return "stepOffset must be below crouchHeight";
  return {};
}

std::uint32_t ReadMask(const engine::ContentObject& object, const char* name, std::uint32_t fallback) {
  const auto value = object.Optional(name);
  // An absent member keeps the fallback, whereas an empty array gives mask 0, which selects no
  // layer. Repeated names are harmless because the bits are combined with OR.
  if (!value) return fallback;
  std::uint32_t mask = 0;
  for (const engine::ContentValue& item : value->AsArray().Items()) {
    mask |= engine::layers::Mask(item.AsEnum(engine::layers::kLayerNames));
  }
  return mask;
}

}  // namespace

void Validate(const MovementSettings& settings) {
  for (const FloatField& field : kFloatFields) {
    const float value = settings.*field.field;
    // NaN passes both comparisons, so it needs the separate finite test.
    if (!std::isfinite(value) || value < field.min || value > field.max) {
      throw std::invalid_argument(std::string("movement setting ") + field.name + " must be within " +
                                  std::to_string(field.min) + ".." + std::to_string(field.max) + ", got " +
                                  std::to_string(value));
    }
  }
  if (const std::string fault = RelationFault(settings); !fault.empty()) {
    throw std::invalid_argument("movement settings: " + fault);
  }
}

MovementSettings ReadMovementSettings(const engine::ContentObject& object) {
  MovementSettings settings;
  // Members that are absent keep the struct's defaults.
  for (const FloatField& field : kFloatFields) {
    if (const auto value = object.Optional(field.name)) {
      settings.*field.field = value->AsFloatInRange(field.min, field.max);
    }
  }
  settings.collisionMask = ReadMask(object, "collisionMask", settings.collisionMask);
  settings.ladderMask = ReadMask(object, "ladderMask", settings.ladderMask);
  // Runs after all known members have been asked for, so a misspelt name is reported rather than
  // silently leaving a default in place.
  object.RejectUnknownMembers();
  // Checks the mix of read values and defaults: content that sets only radius to 0.6 fails,
  // because the default crouchHeight of 1.1 is below 1.2.
  if (const std::string fault = RelationFault(settings); !fault.empty()) throw object.Error(fault);
  return settings;
}

}  // namespace tavro::movement
