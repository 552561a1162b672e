/*
 * Reads a bot's view of its own device straight from the live scene components on each call,
 * caching nothing. Me() finds the device's character through the GameController; the queries about
 * the held weapon, its ammunition and the bot's health start there and give null, none, false or
 * zero when a link in that chain is missing. The one piece of state is the ray budget: Clear()
 * spends it, Sighted() spends it through Clear(), and BeginThink() must refill it before each
 * decision or sight checks stop giving answers.
 */
#include "game/bots/bot_senses.h"

#include "game/bots/nav_grid.h"
#include "game/combat/third_person_weapon.h"
#include "game/combat/weapon.h"
#include "game/combat/weapon_box_script.h"
#include "game/combat/weapon_manager.h"
#include "game/combat/weapon_script.h"
#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/game_settings.h"
#include "game/match/player_network_controller.h"
#include "platform/engine/game_object.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/transform.h"

namespace tavro::game {
namespace {

// Added to the character's position when it has no camera target, so a character at height 2 gets
// eyes at 3.6.
constexpr float kEyeHeight = 1.6f;

WeaponScript* HeldWeapon() {
  PlayerNetworkController* me = BotSenses::Me();
  const auto* manager = me != nullptr ? me->gameObject().GetComponent<WeaponManager>() : nullptr;
  const Weapon* weapon = manager != nullptr ? manager->CurrentWeapon() : nullptr;
  return weapon != nullptr ? weapon->firstPersonWeapon.Get() : nullptr;
}

}  // namespace

PlayerNetworkController* BotSenses::Me() {
  GameController* controller = GameController::Instance();
  return controller != nullptr ? controller->Player() : nullptr;
}

std::vector<PlayerNetworkController*> BotSenses::Others() {
  std::vector<PlayerNetworkController*> others;
  GameController* controller = GameController::Instance();
  if (controller == nullptr) return others;
  for (PlayerNetworkController* character : controller->Players()) {
    if (!character->IsMine()) others.push_back(character);
  }
  return others;
}

// A character without a health component counts as alive, so null does not hide it from the bots.
bool BotSenses::Alive(const PlayerNetworkController& character) {
  const CharacterHealth* health = character.Health();
  return health == nullptr || !health->IsDead();
}

// No role reads as team 0, which FighterStrategy's team filter leaves out of the fight.
int BotSenses::Team(const PlayerNetworkController& character) {
  const Role* role = character.Role();
  return role != nullptr ? role->teamId : 0;
}

glm::vec3 BotSenses::Position(const PlayerNetworkController& character) { return character.transform().position(); }

glm::vec3 BotSenses::Eyes(const PlayerNetworkController& character) {
  if (const engine::Transform* eyes = character.cameraTarget.Get()) return eyes->position();
  return Position(character) + glm::vec3(0.0f, kEyeHeight, 0.0f);
}

// The first hit box of the zone decides. Its collider's bounds are used only while the collider
// has a physics id; otherwise the box's own transform gives the point.
glm::vec3 BotSenses::ZoneCentre(const PlayerNetworkController& character, HitBox::HitBoxType zone) {
  for (const HitBox* box : character.gameObject().GetComponentsInChildren<HitBox>()) {
    if (box->hitBoxType != zone) continue;
    if (const engine::Collider* collider = box->hitBoxCollision(); collider != nullptr && collider->physicsId()) {
      return collider->bounds().center();
    }
    return box->transform().position();
  }
  return Eyes(character);
}

bool BotSenses::ArmedVisibly(const PlayerNetworkController& character) {
  for (const ThirdPersonWeapon* weapon : character.gameObject().GetComponentsInChildren<ThirdPersonWeapon>()) {
    if (weapon->gameObject().activeInHierarchy()) return true;
  }
  return false;
}

BotSenses::BoxView BotSenses::Box(const WeaponBoxScript& box) {
  BoxView view;
  view.onScreen = box.gameObject().activeInHierarchy();
  view.position = box.transform().position();
  const engine::BoxCollider* collider = box.pickUpCollider.Get();
  view.lookTarget = collider != nullptr && collider->physicsId() ? collider->bounds().center() : view.position;
  const engine::GameObject* closed = box.boxModel.Get();
  // This reads the model's own active flag, not that of its parents, so it can be true while the
  // whole box is hidden; onScreen tells that apart.
  view.closed = closed != nullptr && closed->activeSelf();
  if (const engine::GameObject* models = box.weaponsModel.Get(); models != nullptr && models->activeSelf()) {
    for (const auto& model : box.weaponModels) {
      // The first active model gives the name, and a null entry in the list is skipped.
      if (model && model->activeSelf()) {
        view.shownModel = model->name();
        break;
      }
    }
  }
  return view;
}

bool BotSenses::HoldsWeapon() {
  PlayerNetworkController* me = Me();
  const auto* manager = me != nullptr ? me->gameObject().GetComponent<WeaponManager>() : nullptr;
  return manager != nullptr && manager->HaveWeapons();
}

std::optional<BotSenses::Ammo> BotSenses::HeldAmmo() {
  const WeaponScript* weapon = HeldWeapon();
  if (weapon == nullptr) return std::nullopt;
  Ammo ammo;
  switch (weapon->GunType) {
    // A knife leaves all the counts at zero, so callers have to test melee before taking an empty
    // magazine to mean a reload is due.
    case GunType::KNIFE: ammo.melee = true; break;
    case GunType::SHOTGUN:
      ammo = {false, weapon->shotGun.bulletsLeft, weapon->shotGun.bulletsPerClip, weapon->shotGun.clips};
      break;
    case GunType::MACHINE_GUN:
      ammo = {false, weapon->machineGun.bulletsLeft, weapon->machineGun.bulletsPerClip, weapon->machineGun.clips};
      break;
  }
  return ammo;
}

bool BotSenses::WeaponShown() {
  PlayerNetworkController* me = Me();
  const auto* manager = me != nullptr ? me->gameObject().GetComponent<WeaponManager>() : nullptr;
  return manager != nullptr && manager->CurrentWeapon() != nullptr && manager->WeaponVisibility();
}

// Zero stands for a missing character or health component as well as for no health left.
int BotSenses::Health() {
  PlayerNetworkController* me = Me();
  const CharacterHealth* health = me != nullptr ? me->Health() : nullptr;
  return health != nullptr ? health->HP() : 0;
}

// None means not checked, which differs from false, a blocked line. With 10 rays per decision the
// eleventh call returns none without a cast, and the caller chooses what that means: HiderStrategy
// takes it as seen, Sighted() as not in sight.
std::optional<bool> BotSenses::Clear(const glm::vec3& from, const glm::vec3& to) {
  if (raysLeft_ <= 0) return std::nullopt;
  --raysLeft_;
  return !engine::Physics::Linecast(from, to, NavGrid::kSolidMask).has_value();
}

// The body is tried before the head, so a visible body costs one ray and a fully hidden character
// two; ten rays cover five hidden characters. If the budget runs out between the two zones, the
// character counts as unseen.
std::optional<glm::vec3> BotSenses::Sighted(const glm::vec3& eyes, const PlayerNetworkController& character) {
  for (const HitBox::HitBoxType zone : {HitBox::HitBoxType::body, HitBox::HitBoxType::head}) {
    const glm::vec3 point = ZoneCentre(character, zone);
    const std::optional<bool> clear = Clear(eyes, point);
    if (!clear) return std::nullopt;
    if (*clear) return point;
  }
  return std::nullopt;
}

}  // namespace tavro::game
