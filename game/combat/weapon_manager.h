#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "game/combat/weapon.h"
#include "game/items/weapon_data.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Transform;
}

namespace tavro::game {

class ItemsDatabase;
class PlayerNetworkController;
struct Role;

// The weapons one player holds, which is current and whether it shows, and
// their models: a third-person model for every copy of the player and a
// first-person one for the local player only. It sends nothing itself: its
// events are turned into calls by the character's weapon sync, and the same
// manager on a remote copy is driven by those calls.
class WeaponManager : public engine::Component {
 public:
  // A weapon became current or the current one was shown or hidden (null when hidden).
  engine::Event<Weapon*> OnSelectWeapon;
  engine::Event<bool> OnSetVisibility;
  // A non-empty list of weapons was emptied by RemoveAllWeapons.
  engine::Event<> OnRemoveAllWeapons;

  engine::Handle<PlayerNetworkController> player;
  // Mount of the first-person models under the view camera.
  engine::Handle<engine::Transform> weaponHolder;
  // Hand mount of the current character model.
  engine::Handle<engine::Transform> thirdPersonHolder;
  glm::vec3 weaponHandOffset{0.0f};
  // Set for the local player before any weapon is given.
  bool needFirstPerson = false;

  [[nodiscard]] bool HaveWeapons() const { return !weapons_.empty(); }
  [[nodiscard]] bool CanChangeWeapons() const { return weapons_.size() > 1; }
  [[nodiscard]] bool CanAddWeapons() const { return weaponHolder && thirdPersonHolder; }
  [[nodiscard]] engine::Transform* WeaponHolder() const { return weaponHolder.Get(); }
  [[nodiscard]] Weapon* CurrentWeapon() const { return currentWeapon_; }
  [[nodiscard]] bool WeaponVisibility() const { return weaponVisibility_; }
  [[nodiscard]] std::vector<Weapon*> Weapons() const;

  [[nodiscard]] bool HaveWeapon(const WeaponData& data) const;
  [[nodiscard]] bool HaveWeapon(WeaponData::Class weaponClass) const;
  [[nodiscard]] Weapon* GetWeaponOfClass(WeaponData::Class weaponClass) const;
  // The weapon after the current one, wrapping; the current one when it is not held.
  [[nodiscard]] Weapon* GetNextWeapon() const;

  void AddWeapon(const WeaponData& data);
  void AddWeapon(WeaponData::Class weaponClass);
  void AddRandomWeapon(WeaponData::Class weaponClass);
  void AddWeapon(WeaponData::Name name);
  void AddWeapon(WeaponData::Name name, const Skin* skin);
  // The form remote calls use: an exact enumerator name and a skin's server id.
  void AddWeapon(const std::string& weaponName, const std::string& skinId);
  void AddKnife();
  // Selects the weapon when held; else swaps out the first weapon of its type.
  void SetWeapon(const WeaponData& data);
  void SetupRoleWeapons(const Role& role);

  void SelectWeapon(Weapon& weapon, const Skin* skin);
  void SelectWeapon(const WeaponData& data);
  void ChangeWeapon();
  void RemoveWeapon(Weapon& weapon);
  void RemoveAllWeapons();
  void HideWeapon();
  void ShowWeapon();
  void SetWeaponVisibility(bool state);
  void HideShowWeapon();
  void AutoShoot();

  // The character model's hand mount and grip offset; ignored without a mount.
  void SetThirdPersonHolder(engine::Transform* holder, const glm::vec3& handOffset);
  void ReparentThirdPersonWeapons();

 private:
  void OnDestroy() override;

  [[nodiscard]] ItemsDatabase* DataBase() const;
  [[nodiscard]] Weapon* Find(const WeaponData& data) const;
  [[nodiscard]] Weapon* Find(WeaponData::Name name) const;
  [[nodiscard]] const Skin* StoredSkin(const WeaponData& record) const;
  void CreateWeapon(const WeaponData* record, const Skin* skin);
  void DestroyModels(const Weapon& weapon);

  std::vector<std::unique_ptr<Weapon>> weapons_;
  Weapon* currentWeapon_ = nullptr;
  bool weaponVisibility_ = true;
};

}  // namespace tavro::game
