#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::game {

class Skin;
class WeaponSkin;

// How a first-person weapon behaves: automatic or semi-automatic gun, pellet
// gun, or melee.
enum class GunType { MACHINE_GUN = 0, SHOTGUN = 1, KNIFE = 2 };
// The sight the weapon HUD shows while zoomed: none, a mild collimator zoom,
// or a scope overlay with a strong zoom.
enum class ZoomType { Disabled = 0, Calimator = 1, Scope = 2 };

// The numbers of a gun: times in seconds; `clips` counts reserve rounds.
struct MachineGunSettings {
  float fireRate = 0.1f;
  int bulletsPerClip = 30;
  int clips = 90;
  float reloadTime = 2.0f;
  float removeTime = 0.3f;
  float insertTime = 0.8f;
  float plugTime = 0.4f;
  std::string startReloadSound;
  std::string endReloadSound;
  std::string plugSound;
};

// The numbers of a pellet gun, reloaded shell by shell.
struct ShotGunSettings {
  float fireRate = 0.9f;
  int fractions = 8;  // pellets per shot
  float errorAngle = 0.05f;
  int bulletsPerClip = 8;
  int clips = 24;
  float subReloadTime = 0.4f;
  float oneBulletReloadTime = 0.5f;
};

struct KnifeSettings {
  float fireRate = 0.5f;   // seconds between strikes
  float delayTime = 0.3f;  // seconds the strike pose lasts
};

// What the first-person component of a weapon is set up with: the numbers
// that firing uses (the weapon record's statistics are for display only).
struct FirstPersonWeaponData {
  GunType gunType = GunType::MACHINE_GUN;
  std::string weaponName;  // the weapon's text in damage and kill messages
  int damage = 10;         // one hit before the hit-zone multiplier
  float speedLimiter = 1.0f;
  float viewTime = 1.5f;  // length of the inspect routine
  ZoomType zoomType = ZoomType::Disabled;
  bool singleFire = false;
  MachineGunSettings machineGun;
  ShotGunSettings shotGun;
  KnifeSettings knife;
};

// One weapon as content describes it; owned by the item catalogue and shared
// read-only by everyone who holds it.
struct WeaponData {
  // Weapon identities; the enumerator names are wire and storage keys.
  enum class Name {
    M4 = 0,
    AK47 = 1,
    AUG = 2,
    MP5 = 3,
    AWP = 4,
    M60 = 5,
    Remington = 6,
    USP = 7,
    Glock = 8,
    Magnum = 9,
    Kabar = 10,
    Karambit = 11,
    Hunter = 12,
    Rampage = 13,
    Butterfly = 14,
    Deagle = 15,
  };
  enum class Type { None = 0, Knife = 1, Rifle = 2, Pistol = 3, Shotgun = 4, Melee = 5, Revolver = 6, Sniper = 7 };
  enum class Class { Primary = 0, Secondary = 1, Melee = 2 };

  Name weaponName = Name::M4;
  std::string firstPersonTemplate;  // template names
  std::string thirdPersonTemplate;
  std::string previewTemplate;
  std::string icon;
  std::string shootSound;
  int points = 0;  // score of a kill with this weapon
  Type weaponType = Type::None;
  Class weaponClass = Class::Primary;
  float autoShootingRange = 12.0f;
  // Display statistics only.
  int damage = 0;
  int mobility = 0;
  int fireRate = 0;
  int capacity = 0;
  // The first is the standard skin and the fallback.
  std::vector<const WeaponSkin*> skins;
  FirstPersonWeaponData firstPerson;

  // Whether a skin of this weapon has this asset name (exact comparison).
  [[nodiscard]] bool HaveThisSkin(std::string_view name) const;
  [[nodiscard]] const WeaponSkin* GetWeaponSkin(std::string_view name) const;
  // Whether this very skin object is one of this weapon's.
  [[nodiscard]] bool HaveThisSkin(const Skin* skin) const;
};

// The enumerator name ("AK47"), and back: exact and case-sensitive.
[[nodiscard]] std::string_view NameOf(WeaponData::Name name);
[[nodiscard]] std::string_view NameOf(WeaponData::Type type);
[[nodiscard]] std::string_view NameOf(WeaponData::Class weaponClass);
[[nodiscard]] std::optional<WeaponData::Name> ParseWeaponName(std::string_view text);

// A plain array of weapon records with the two lookups.
struct WeaponDataBase {
  std::vector<const WeaponData*> weapons;

  [[nodiscard]] const WeaponData* Weapon(WeaponData::Name name) const;
  [[nodiscard]] const WeaponData* Weapon(WeaponData::Class weaponClass) const;
};

}  // namespace tavro::game
