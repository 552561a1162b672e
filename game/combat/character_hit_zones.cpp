#include "game/combat/character_hit_zones.h"

#include <string>

#include <glm/vec3.hpp>

#include "game/combat/hit_box.h"
#include "game/match/match_scene_parts.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/physics/collider.h"

namespace tavro::game {
namespace {

struct ZoneShape {
  const char* name;
  HitBox::HitBoxType type;
  glm::vec3 centre;  // above the character's feet
  glm::vec3 size;
};

// Boxes of a 1.8-unit character: the hands reach out sideways past the body,
// so a shot from the front meets the body first and one at the arms meets the hands.
constexpr ZoneShape kZones[] = {
    {"Head", HitBox::HitBoxType::head, {0.0f, 1.62f, 0.0f}, {0.26f, 0.3f, 0.26f}},
    {"Body", HitBox::HitBoxType::body, {0.0f, 1.12f, 0.0f}, {0.5f, 0.7f, 0.3f}},
    {"Legs", HitBox::HitBoxType::leg, {0.0f, 0.39f, 0.0f}, {0.42f, 0.78f, 0.26f}},
    {"Hands", HitBox::HitBoxType::hand, {0.0f, 1.05f, 0.0f}, {0.95f, 0.14f, 0.14f}},
};

}  // namespace

void AddHitZones(engine::GameObject& character) {
  engine::Device& device = character.device();
  for (const ZoneShape& shape : kZones) {
    engine::GameObject& zone = device.CreateObject(shape.name, &character);
    zone.transform().SetLocalPosition(shape.centre);
    zone.AddComponent<engine::BoxCollider>().SetSize(shape.size);
    zone.AddComponent<HitBox>().hitBoxType = shape.type;
  }
}

void InstallHitZones(engine::Device& device) { CharacterParts::Of(device).Add(AddHitZones); }

}  // namespace tavro::game
