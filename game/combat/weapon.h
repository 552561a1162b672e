#pragma once

#include "platform/engine/handle.h"

namespace tavro::game {

class Skin;
class ThirdPersonWeapon;
class WeaponScript;
struct WeaponData;

// One weapon a player holds: its record, its spawned models (the first-person
// one only on the local player) and the skin in use.
class Weapon {
 public:
  Weapon(const WeaponData& record, engine::Handle<WeaponScript> firstPerson,
         engine::Handle<ThirdPersonWeapon> thirdPerson);

  const WeaponData* data;
  engine::Handle<WeaponScript> firstPersonWeapon;
  engine::Handle<ThirdPersonWeapon> thirdPersonWeapon;
  const Skin* skin = nullptr;

  void Show();
  void Hide();
  void Init();
  // Takes the skin and draws both models with its texture.
  void SetSkin(const Skin* newSkin);
};

}  // namespace tavro::game
