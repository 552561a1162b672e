/*
 * Lets a device act as its player would: turn its character toward something and greet the room.
 * LookAt finds the own character, resolves the target to a point, and has Aim turn the line from
 * the eyes to that point into look angles. GreetOnce goes through the chat input widget and
 * remembers in the device's bot state that it has done so. Both read GameController::Instance(),
 * so that instance must belong to the device passed in, and both return quietly while something
 * they need is absent.
 */
#include "apps/tavro/sim/bot.h"

#include <cmath>
#include <string>
#include <string_view>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "apps/tavro/sim/harness.h"
#include "game/combat/hit_box.h"
#include "game/match/game_controller.h"
#include "game/match/player_network_controller.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/movement/my_character.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::sim {
namespace {

constexpr float kEyeHeight = 1.5f;
constexpr std::string_view kChatInput = "chatInput";

game::PlayerNetworkController* OwnCharacter() {
  game::GameController* controller = game::GameController::Instance();
  return controller != nullptr ? controller->Player() : nullptr;
}

// The character of the device named `name`, as `observer` sees it.
game::PlayerNetworkController* CharacterOf(const SimDevice& observer, const Harness& harness, const std::string& name) {
  game::GameController* controller = game::GameController::Instance();
  if (controller == nullptr) return nullptr;
  for (game::PlayerNetworkController* character : controller->Players()) {
    const realtime::Player* owner = character->Owner();
    // Characters without an owner are skipped; the harness translates the owner, as this observer
    // knows it, into a device name.
    if (owner != nullptr && harness.DeviceOf(observer, *owner) == name) return character;
  }
  return nullptr;
}

void Aim(movement::MyCharacter& movement, const glm::vec3& from, const glm::vec3& to) {
  const glm::vec3 direction = to - from;
  const float flat = std::sqrt(direction.x * direction.x + direction.z * direction.z);
  // Points that coincide give no direction, so the old angles stay. A target straight above still
  // passes: flat is 0 and the pitch becomes -90.
  if (flat < 1e-4f && std::abs(direction.y) < 1e-4f) return;
  // y up, z forward: a yaw of 90 degrees faces +x; a positive pitch looks down.
  const float yaw = glm::degrees(std::atan2(direction.x, direction.z));
  // From (0, 1.5, 0) to (0, 0, 1.5) the direction is (0, -1.5, 1.5): yaw 0, atan2 gives -45, and
  // the negation makes it 45, looking down.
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
    // An empty or unknown zone matches none of the four names, so the loop runs out and the eyes
    // are used.
    if (ZoneName(box->hitBoxType) != zone) continue;
    // The bounds are used just when the collider has a physics id; otherwise the hit box's own
    // position stands in.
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
  // A target that is not a point is read as a device name; when no character matches it, the view
  // stays as it is.
  if (const auto* point = std::get_if<glm::vec3>(&target)) {
    Aim(*movement, eyes, *point);
  } else if (auto* other = CharacterOf(device, harness, std::get<std::string>(target))) {
    Aim(*movement, eyes, AimPointOf(*other, zone));
  }
}

void GreetOnce(SimDevice& device) {
  // The returns up to the widget lookup leave the flag unset, so a later call tries again once the
  // room, the game mode and the input field exist.
  if (device.BotState().greeted || !device.Realtime().InRoom()) return;
  const game::GameController* controller = game::GameController::Instance();
  if (controller == nullptr || controller->GameMode() == nullptr) return;
  auto* input = engine::FindWidget<engine::InputField>(device.Device().world(), kChatInput);
  if (input == nullptr) return;
  // Set before the edit, so a text the field refuses is not tried again on the next call.
  device.BotState().greeted = true;
  if (input->Edit("Hi, " + device.Name() + " here!")) input->Submit();
}

}  // namespace tavro::sim
