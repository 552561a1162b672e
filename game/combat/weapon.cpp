/*
 * Passes show, hide, set-up and skin calls on to the spawned models of one held weapon. Each model
 * is reached through a handle and skipped when it is absent, so a weapon without a first-person
 * model needs no special care from callers.
 */
#include "game/combat/weapon.h"

#include <utility>

#include "game/combat/third_person_weapon.h"
#include "game/combat/weapon_script.h"
#include "game/items/item.h"

namespace tavro::game {

// Keeps the record's address, not a copy, so the record must outlive the weapon.
Weapon::Weapon(const WeaponData& record, engine::Handle<WeaponScript> firstPerson,
               engine::Handle<ThirdPersonWeapon> thirdPerson)
    : data(&record), firstPersonWeapon(std::move(firstPerson)), thirdPersonWeapon(std::move(thirdPerson)) {}

void Weapon::Show() {
  if (auto* firstPerson = firstPersonWeapon.Get()) firstPerson->Show();
  if (auto* thirdPerson = thirdPersonWeapon.Get()) thirdPerson->Show();
}

void Weapon::Hide() {
  if (auto* firstPerson = firstPersonWeapon.Get()) firstPerson->Hide();
  if (auto* thirdPerson = thirdPersonWeapon.Get()) thirdPerson->Hide();
}

void Weapon::Init() {
  if (auto* thirdPerson = thirdPersonWeapon.Get()) thirdPerson->Init();
}

void Weapon::SetSkin(const Skin* newSkin) {
  skin = newSkin;
  // With a null skin the models keep the texture they already have.
  if (skin == nullptr) return;
  if (auto* thirdPerson = thirdPersonWeapon.Get()) thirdPerson->mainTexture = skin->texture;
  if (auto* firstPerson = firstPersonWeapon.Get()) firstPerson->mainTexture = skin->texture;
}

}  // namespace tavro::game
