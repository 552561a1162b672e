#include "apps/tavro/sim/bot.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "apps/tavro/sim/harness.h"
#include "game/combat/hit_box.h"
#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/player_network_controller.h"
#include "platform/engine/game_object.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/transform.h"
#include "platform/movement/my_character.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::sim {
namespace {

constexpr float kEyeHeight = 1.5f;
constexpr float kCloseEnough = 2.5f;
constexpr float kFireRange = 20.0f;

game::PlayerNetworkController* OwnCharacter() {
  game::GameController* controller = game::GameController::Instance();
  return controller != nullptr ? controller->Player() : nullptr;
}

bool Alive(const game::PlayerNetworkController& character) {
  const game::CharacterHealth* health = character.Health();
  return health == nullptr || !health->IsDead();
}

// The character of the device named `name`, as `observer` sees it.
game::PlayerNetworkController* CharacterOf(const SimDevice& observer, const Harness& harness, const std::string& name) {
  game::GameController* controller = game::GameController::Instance();
  if (controller == nullptr) return nullptr;
  for (game::PlayerNetworkController* character : controller->Players()) {
    const realtime::Player* owner = character->Owner();
    if (owner != nullptr && harness.DeviceOf(observer, *owner) == name) return character;
  }
  return nullptr;
}

void Aim(movement::MyCharacter& movement, const glm::vec3& from, const glm::vec3& to) {
  const glm::vec3 direction = to - from;
  const float flat = std::sqrt(direction.x * direction.x + direction.z * direction.z);
  if (flat < 1e-4f && std::abs(direction.y) < 1e-4f) return;
  // y up, z forward: a yaw of 90 degrees faces +x; a positive pitch looks down.
  const float yaw = glm::degrees(std::atan2(direction.x, direction.z));
  const float pitch = -glm::degrees(std::atan2(direction.y, flat));
  movement.SetLookAngles(yaw, pitch);
}

// Where the view is: the camera's point when the character has one.
glm::vec3 ViewOf(const game::PlayerNetworkController& character) {
  if (const engine::Transform* camera = character.cameraTarget.Get()) return camera->position();
  return character.transform().position() + glm::vec3(0.0f, kEyeHeight, 0.0f);
}

std::string_view ZoneName(game::HitBox::HitBoxType type) {
  switch (type) {
    case game::HitBox::HitBoxType::head: return "head";
    case game::HitBox::HitBoxType::body: return "body";
    case game::HitBox::HitBoxType::leg: return "leg";
    case game::HitBox::HitBoxType::hand: return "hand";
  }
  return "";
}

// The centre of the character's hit zone named `zone`, or its eyes.
glm::vec3 AimPointOf(const game::PlayerNetworkController& character, const std::string& zone) {
  for (const game::HitBox* box : character.gameObject().GetComponentsInChildren<game::HitBox>(true)) {
    if (ZoneName(box->hitBoxType) != zone) continue;
    if (const auto* collider = box->gameObject().GetComponent<engine::Collider>(); collider && collider->physicsId()) {
      return collider->bounds().center();
    }
    return box->transform().position();
  }
  return ViewOf(character);
}

}  // namespace

void LookAt(SimDevice& device, const Harness& harness, const LookTarget& target, const std::string& zone) {
  game::PlayerNetworkController* me = OwnCharacter();
  movement::MyCharacter* movement = me != nullptr ? me->Movement() : nullptr;
  if (movement == nullptr || !movement->CanControl()) return;
  const glm::vec3 eyes = ViewOf(*me);
  if (const auto* point = std::get_if<glm::vec3>(&target)) {
    Aim(*movement, eyes, *point);
  } else if (auto* other = CharacterOf(device, harness, std::get<std::string>(target))) {
    Aim(*movement, eyes, AimPointOf(*other, zone));
  }
}

void DriveBot(SimDevice& device, const Harness& harness) {
  HeldInput& held = device.Input();
  held.move = glm::vec2(0.0f);
  held.fire = false;
  held.lookAt.reset();
  game::GameController* controller = game::GameController::Instance();
  if (controller != nullptr && controller->GameMode() != nullptr && device.Realtime().InRoom() &&
      !device.BotState().greeted) {
    device.BotState().greeted = true;
    controller->SendChat("Hi, " + device.Name() + " here!");
  }
  game::PlayerNetworkController* me = OwnCharacter();
  if (controller == nullptr || me == nullptr || !Alive(*me)) return;

  const glm::vec3 position = me->transform().position();
  game::PlayerNetworkController* nearest = nullptr;
  float nearestDistance = std::numeric_limits<float>::max();
  for (game::PlayerNetworkController* other : controller->Players()) {
    if (other == me || other->IsMine() || !Alive(*other)) continue;
    const float distance = glm::distance(position, other->transform().position());
    if (distance < nearestDistance) {
      nearest = other;
      nearestDistance = distance;
    }
  }
  if (nearest == nullptr) return;
  const realtime::Player* owner = nearest->Owner();
  const std::optional<std::string> target = owner != nullptr ? harness.DeviceOf(device, *owner) : std::nullopt;
  if (!target) return;
  held.lookAt = LookTarget(*target);
  held.lookZone = "body";
  held.move = glm::vec2(0.0f, nearestDistance > kCloseEnough ? 1.0f : 0.0f);
  held.fire = nearestDistance < kFireRange;
}

}  // namespace tavro::sim
