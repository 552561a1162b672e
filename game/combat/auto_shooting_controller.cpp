/*
 * Decides each frame, from a ray along the camera's view, whether the local player's held weapon
 * fires by itself. UpdateShooting refreshes the weapon's range, casts the ray, and then clears the
 * engaged player, shows the missing distance, or asks WeaponManager to shoot.
 * UpdateOtherPlayerName casts a ray of its own and writes the name it finds to the match status.
 * The two steps share the ray helpers but keep separate targets, playerToShoot and otherPlayer.
 * Start reads the room's sub-mode first, and outside the Easy one UpdateShooting returns at once.
 */
#include "game/combat/auto_shooting_controller.h"

#include <cmath>
#include <string>

#include "game/combat/weapon_manager.h"
#include "game/combat/weapon_script.h"
#include "game/combat/weapons_ui.h"
#include "game/combat/weapons_view_controller.h"
#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/game_settings.h"
#include "game/match/match_sub_controllers.h"
#include "game/match/player_network_controller.h"
#include "game/match/room_properties.h"
#include "game/match/scene_instance.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"

namespace tavro::game {
namespace {

// A player without a health component counts as alive.
bool IsDead(const PlayerNetworkController& player) {
  const CharacterHealth* health = player.Health();
  return health != nullptr && health->IsDead();
}

// A player without a health component counts as killable.
bool IsUnkillable(const PlayerNetworkController& player) {
  const CharacterHealth* health = player.Health();
  return health != nullptr && health->IsUnkillable();
}

// The nearest collider along the camera's view, triggers (hit zones) included.
std::optional<engine::RaycastHit> LookRay(const engine::Transform& camera, float length) {
  engine::QueryOptions options;
  options.includeTriggers = true;
  return engine::Physics::Raycast(camera.position(), camera.forward(), length, engine::layers::kEverything, options);
}

// Only the nearest collider is looked at, so a wall in front of a player yields null, as does a
// ray that met nothing. The tag is tested on the collider's own object, but the root is returned,
// so different zones of one character give the same object.
engine::GameObject* HitZoneRoot(const std::optional<engine::RaycastHit>& hit) {
  const engine::Collider* collider = hit ? hit->collider.Get() : nullptr;
  if (collider == nullptr || !collider->gameObject().CompareTag(GameController::PLAYER_TAG)) return nullptr;
  return &collider->gameObject().root();
}

}  // namespace

AutoShootingController* AutoShootingController::Instance() {
  engine::Device* device = engine::Device::CurrentOrNull();
  return device != nullptr ? SceneInstance<AutoShootingController>::Of(*device) : nullptr;
}

void AutoShootingController::Awake() { SceneInstance<AutoShootingController>::Set(device(), *this); }

// The name step is subscribed only in these two modes; without a controller or mode nothing is
// subscribed.
void AutoShootingController::Start() {
  CheckAutoShooting();
  GameController* controller = GameController::Instance();
  const GameMode* mode = controller != nullptr ? controller->GameMode() : nullptr;
  if (mode == nullptr) return;
  const GameType type = mode->Settings().GameType();
  if (type == GameType::JustChatting || type == GameType::GiftsFarming) {
    controllerFrame_ = controller->OnUpdate.Subscribe([this] { UpdateOtherPlayerName(); });
  }
}

// Overrides the default of true. The sub-mode is read only when this is called, so a later change
// of the room property needs another call.
void AutoShootingController::CheckAutoShooting() {
  autoShooting = RoomPropertiesHandler::GameSubMode() == kEasySubMode;
}

// Outside a running round, or with no weapon in hand, the last range stays in force: the default,
// one from SetShotRange, or that of the weapon held before.
void AutoShootingController::UpdateAutoShootingRange() {
  const GameController* controller = GameController::Instance();
  if (controller == nullptr || controller->LookOrigin() == nullptr || controller->Player() == nullptr) return;
  if (controller->RoundState() != RoundState::StartRound) return;
  const auto* manager = controller->Player()->gameObject().GetComponent<WeaponManager>();
  const Weapon* current = manager != nullptr ? manager->CurrentWeapon() : nullptr;
  if (current != nullptr) autoShootingLength = current->data->autoShootingRange;
}

// True holds automatic fire back. It needs both a scope weapon and a zoom button that is active
// and enabled; if any part of the HUD is absent the answer is false and firing goes on.
bool AutoShootingController::ScopeAvailable(const PlayerNetworkController& local) const {
  const auto* manager = local.gameObject().GetComponent<WeaponManager>();
  const Weapon* current = manager != nullptr ? manager->CurrentWeapon() : nullptr;
  const WeaponScript* weapon = current != nullptr ? current->firstPersonWeapon.Get() : nullptr;
  if (weapon == nullptr || weapon->zoomType != ZoomType::Scope) return false;
  const WeaponsViewController* view = WeaponsViewController::Instance();
  const WeaponsUI* ui = view != nullptr ? view->weaponsUI.Get() : nullptr;
  const engine::Button* zoom = ui != nullptr ? ui->ZoomButton() : nullptr;
  return zoom != nullptr && zoom->isActiveAndEnabled();
}

void AutoShootingController::UpdateShooting() {
  GameController* controller = GameController::Instance();
  engine::Transform* camera = controller != nullptr ? controller->LookOrigin() : nullptr;
  if (!autoShooting || camera == nullptr) return;
  PlayerNetworkController* local = controller->Player();
  if (local == nullptr || IsDead(*local)) {
    // Restores the crosshair too, since a tint and distance from the previous frame would
    // otherwise stay on screen.
    playerToShoot.Reset();
    SetCroshair(true, 0.0f);
    return;
  }
  UpdateAutoShootingRange();
  // The check ray is longer than the firing range (25 against 12 by default), which is what lets a
  // player be noticed while still too far to shoot.
  raycastHit = LookRay(*camera, autoShootingCheckLength);
  engine::GameObject* target = HitZoneRoot(raycastHit);
  if (target == nullptr) {
    playerToShoot.Reset();
    SetCroshair(true, 0.0f);
    return;
  }
  // A non-null target means raycastHit holds a hit, which the reads of its distance rely on. With
  // a range of 12 and a hit at 15.3, the remaining 3.3 is shown as 4. The engaged player is not
  // released here, so stepping back into range resumes with the same one.
  if (raycastHit->distance > autoShootingLength) {
    SetCroshair(false, raycastHit->distance - autoShootingLength);
    return;
  }
  SetCroshair(true, 0.0f);
  // The first player under the crosshair stays engaged while any hit zone stays there.
  if (!playerToShoot) playerToShoot = target->GetComponent<PlayerNetworkController>();
  const PlayerNetworkController* engaged = playerToShoot.Get();
  if (engaged == nullptr || IsDead(*engaged) || ScopeAvailable(*local)) return;
  // Protection on either side holds fire, so an unkillable local player does not shoot
  // automatically either.
  if (IsUnkillable(*local) || IsUnkillable(*engaged)) return;
  if (auto* manager = local->gameObject().GetComponent<WeaponManager>()) manager->AutoShoot();
}

void AutoShootingController::UpdateOtherPlayerName() {
  const GameController* controller = GameController::Instance();
  engine::Transform* camera = controller != nullptr ? controller->LookOrigin() : nullptr;
  if (camera == nullptr || controller->Player() == nullptr || controller->RoundState() != RoundState::StartRound)
    return;
  engine::GameObject* target = HitZoneRoot(LookRay(*camera, static_cast<float>(otherPlayerRaycastLength)));
  if (target == nullptr) {
    ShowMiddleStatus("");
    otherPlayer.Reset();
    return;
  }
  // The status is written only when the target changes; looking away resets otherPlayer, so the
  // same player is named again on the next look.
  if (otherPlayer.Get() == target) return;
  otherPlayer = target;
  ShowMiddleStatus(target->name());
}

void AutoShootingController::ShowMiddleStatus(const std::string& text) const {
  if (auto* parts = device().Find<MatchSubControllers>()) parts->SetMidleSubStatus(text);
}

// The distance matters only when normal is false. It is rounded up, so a player just 0.2 out of
// range reads 1 and not 0.
void AutoShootingController::SetCroshair(bool normal, float distance) {
  const WeaponsViewController* view = WeaponsViewController::Instance();
  const WeaponsUI* ui = view != nullptr ? view->weaponsUI.Get() : nullptr;
  if (ui == nullptr) return;
  if (engine::Image* crosshair = ui->Croshair()) {
    crosshair->SetColor(normal ? normalCroshairColor : disabledAutoShootingColor);
  }
  engine::Text* text = ui->AutoShootingDistance();
  if (text == nullptr) return;
  if (!normal) text->SetText(std::to_string(static_cast<int>(std::ceil(distance))));
  text->gameObject().SetActive(!normal);
}

}  // namespace tavro::game
