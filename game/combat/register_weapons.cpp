#include "game/combat/register_weapons.h"

#include <optional>
#include <string_view>

#include "game/combat/auto_shooting_controller.h"
#include "game/combat/weapon_manager.h"
#include "game/combat/weapon_pick_up.h"
#include "game/combat/weapon_script.h"
#include "game/combat/weapon_sync.h"
#include "game/combat/weapons_ui.h"
#include "game/combat/weapons_view_controller.h"
#include "game/match/damage_ceiling.h"
#include "game/match/match_scene_parts.h"
#include "game/match/player_network_controller.h"
#include "game/match/weapons_view.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"

namespace tavro::game {
namespace {

// The most one hit can deal: a head hit by every pellet of one shot.
constexpr int kHeadMultiplier = 3;

// The weapon HUD of whichever match scene is running; calls without one do nothing.
class WeaponsViewLink final : public WeaponsView {
 public:
  void ActivateWeaponUI(bool active) override {
    if (auto* view = WeaponsViewController::Instance()) view->ActivateWeaponUI(active);
  }
  void ActiveCrosshair(bool active) override {
    if (auto* view = WeaponsViewController::Instance()) view->ActiveCrosshair(active);
  }
  void SendDamagePopup(const std::string& text) override {
    if (auto* view = WeaponsViewController::Instance()) view->SendDamagePopup(text);
  }
};

struct WeaponsRegistration {
  engine::Subscription damageCeiling;
};

std::optional<int> HeldWeaponCeiling(const PlayerNetworkController& sender, std::string_view /*weapon*/) {
  const auto* manager = sender.gameObject().GetComponent<WeaponManager>();
  const Weapon* current = manager != nullptr ? manager->CurrentWeapon() : nullptr;
  if (current == nullptr) return std::nullopt;
  const FirstPersonWeaponData& numbers = current->data->firstPerson;
  const int pellets = numbers.gunType == GunType::SHOTGUN ? numbers.shotGun.fractions : 1;
  return numbers.damage * pellets * kHeadMultiplier;
}

void BuildWeaponsHud(engine::GameObject& controllerObject, engine::GameObject& hud) {
  WeaponsUI& ui = WeaponsUI::BuildWeaponsUI(hud);
  controllerObject.AddComponent<WeaponsViewController>().weaponsUI = &ui;
  controllerObject.AddComponent<AutoShootingController>();
}

// The mounts of the weapon models: under the view for first-person models,
// and a hand mount that the character model replaces once it is built.
void AddWeaponManager(engine::GameObject& character) {
  engine::Device& device = character.device();
  auto& manager = character.AddComponent<WeaponManager>();
  engine::GameObject* view = character.FindChild("CameraTarget");
  manager.weaponHolder = &device.CreateObject("WeaponHolder", view != nullptr ? view : &character).transform();
  manager.thirdPersonHolder = &device.CreateObject("WeaponHand", &character).transform();
  if (auto* controller = character.GetComponent<PlayerNetworkController>())
    controller->weaponHolder = manager.weaponHolder;
  character.AddComponent<WeaponSync>();
  // The older loose-weapon pick-up is kept on every character.
  character.AddComponent<WeaponPickUp>();
}

}  // namespace

void RegisterWeapons(engine::Device& device) {
  if (device.Find<WeaponsRegistration>() != nullptr) return;
  auto& registration = device.Emplace<WeaponsRegistration>();
  registration.damageCeiling = DamageCeiling::Of(device).Add(HeldWeaponCeiling);
  if (device.Find<WeaponsView>() == nullptr) device.Set<WeaponsView>(std::make_unique<WeaponsViewLink>());
  MatchSceneParts::Of(device).Add(BuildWeaponsHud);
  CharacterParts::Of(device).Add(AddWeaponManager);
}

}  // namespace tavro::game
