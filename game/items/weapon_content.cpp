/*
 * Turns one JSON weapon entry into a WeaponData, throwing at the first value that is missing,
 * unknown or out of range. ReadWeapon reads the names, display statistics and skins, then calls
 * ReadFirstPerson, which chooses one settings reader by gun type. The skins are kept by the
 * builder and the weapon only points to them, while the weapon itself goes to the caller. Each
 * object is closed with RejectUnknownMembers, so a misspelt optional member is an error and does
 * not quietly become a default.
 */
#include "game/items/weapon_content.h"

#include <string>

#include <fmt/format.h>

#include "game/items/catalogue_builder.h"
#include "platform/engine/content/content_reader.h"

namespace tavro::game {
namespace {

using engine::ContentArray;
using engine::ContentObject;
using engine::ContentValue;

// These are the exact spellings content may use; a new enumerator needs a row here before a record
// can name it. The type does not choose the firing settings, gunType does.
constexpr engine::EnumName<WeaponData::Type> kWeaponTypeNames[] = {
    {"None", WeaponData::Type::None},         {"Knife", WeaponData::Type::Knife},
    {"Rifle", WeaponData::Type::Rifle},       {"Pistol", WeaponData::Type::Pistol},
    {"Shotgun", WeaponData::Type::Shotgun},   {"Melee", WeaponData::Type::Melee},
    {"Revolver", WeaponData::Type::Revolver}, {"Sniper", WeaponData::Type::Sniper},
};

// Used in both directions: ReadWeapon parses with it and NameOf looks names up in it.
constexpr engine::EnumName<WeaponData::Class> kClassNames[] = {
    {"Primary", WeaponData::Class::Primary},
    {"Secondary", WeaponData::Class::Secondary},
    {"Melee", WeaponData::Class::Melee},
};

// The name chosen here also decides which settings object the record must contain, for example
// machineGun for MACHINE_GUN.
constexpr engine::EnumName<GunType> kGunTypeNames[] = {
    {"MACHINE_GUN", GunType::MACHINE_GUN},
    {"SHOTGUN", GunType::SHOTGUN},
    {"KNIFE", GunType::KNIFE},
};

constexpr engine::EnumName<ZoomType> kZoomTypeNames[] = {
    {"Disabled", ZoomType::Disabled},
    {"Calimator", ZoomType::Calimator},
    {"Scope", ZoomType::Scope},
};

// A duration in seconds: routines wait it, so it may be zero but never negative.
float Seconds(const ContentObject& object, std::string_view member, float fallback) {
  // Callers pass the field's own initial value as fallback, so defaults live in the settings
  // structs alone. A missing member keeps that value, 0 is accepted and -0.5 throws.
  const auto value = object.Optional(member);
  if (!value) return fallback;
  const float seconds = value->AsFloat();
  if (seconds < 0.0f) throw value->Error(fmt::format("a time must not be negative, got {}", seconds));
  return seconds;
}

// The member is required, so there is no default to fall back on; values run from min up to
// 1,000,000.
int Count(const ContentObject& object, std::string_view member, int min) {
  return object.Required(member).AsIntInRange(min, 1'000'000);
}

// A magazine of 0 rounds could never fire and would reload forever.
int Magazine(const ContentObject& object) {
  const ContentValue value = object.Required("bulletsPerClip");
  // Keeps the value and not just the number, so that the error can name the member.
  const int rounds = value.AsInt();
  if (rounds < 1) throw value.Error(fmt::format("a magazine must hold at least 1 round, got {}", rounds));
  return rounds;
}

// Times left out keep the defaults of MachineGunSettings and sounds left out become empty strings,
// but bulletsPerClip and clips must be given.
MachineGunSettings ReadMachineGun(const ContentObject& object) {
  MachineGunSettings gun;
  gun.fireRate = Seconds(object, "fireRate", gun.fireRate);
  gun.bulletsPerClip = Magazine(object);
  gun.clips = Count(object, "clips", 0);
  gun.reloadTime = Seconds(object, "reloadTime", gun.reloadTime);
  gun.removeTime = Seconds(object, "removeTime", gun.removeTime);
  gun.insertTime = Seconds(object, "insertTime", gun.insertTime);
  gun.plugTime = Seconds(object, "plugTime", gun.plugTime);
  gun.startReloadSound = object.String("startReloadSound", "");
  gun.endReloadSound = object.String("endReloadSound", "");
  gun.plugSound = object.String("plugSound", "");
  object.RejectUnknownMembers();
  return gun;
}

ShotGunSettings ReadShotGun(const ContentObject& object) {
  ShotGunSettings gun;
  gun.fireRate = Seconds(object, "fireRate", gun.fireRate);
  // Starts at 1 where clips may be 0: a shot with no fractions is refused, a weapon with no clips
  // is not.
  gun.fractions = Count(object, "fractions", 1);
  gun.errorAngle = object.Required("errorAngle").AsFloatInRange(0.0f, 1.0f);
  gun.bulletsPerClip = Magazine(object);
  gun.clips = Count(object, "clips", 0);
  gun.subReloadTime = Seconds(object, "subReloadTime", gun.subReloadTime);
  gun.oneBulletReloadTime = Seconds(object, "oneBulletReloadTime", gun.oneBulletReloadTime);
  object.RejectUnknownMembers();
  return gun;
}

// Both times have defaults, so an empty knife object is valid.
KnifeSettings ReadKnife(const ContentObject& object) {
  KnifeSettings knife;
  knife.fireRate = Seconds(object, "fireRate", knife.fireRate);
  knife.delayTime = Seconds(object, "delayTime", knife.delayTime);
  object.RejectUnknownMembers();
  return knife;
}

// Only the settings of the weapon's own gun type are given; the others keep
// their defaults and are never read.
FirstPersonWeaponData ReadFirstPerson(const ContentObject& object) {
  FirstPersonWeaponData data;
  data.gunType = object.Enum("gunType", kGunTypeNames);
  data.weaponName = object.String("weaponName");
  // The text was already read above; the member is fetched again just to attach the error to it.
  if (data.weaponName.empty()) throw object.Required("weaponName").Error("must not be empty");
  data.damage = object.Required("damage").AsIntInRange(0, 1'000'000);
  data.speedLimiter = object.Required("speedLimiter").AsFloatInRange(0.0f, 10.0f);
  data.viewTime = Seconds(object, "viewTime", data.viewTime);
  data.zoomType = object.Enum("zoomType", kZoomTypeNames, ZoomType::Disabled);
  data.singleFire = object.Bool("singleFire", false);
  // Needs no default branch, because gunType came from kGunTypeNames and each of its three values
  // has a case.
  switch (data.gunType) {
    case GunType::MACHINE_GUN: data.machineGun = ReadMachineGun(object.Object("machineGun")); break;
    case GunType::SHOTGUN: data.shotGun = ReadShotGun(object.Object("shotGun")); break;
    case GunType::KNIFE: data.knife = ReadKnife(object.Object("knife")); break;
  }
  // Settings of another gun type are not read above and so are refused here: a KNIFE record with a
  // machineGun object fails.
  object.RejectUnknownMembers();
  return data;
}

// This name must be one ParseWeaponName knows, since lookups and saved skins use it. The
// weaponName inside firstPerson is separate free text that only has to be non-empty.
WeaponData::Name ReadWeaponName(const ContentObject& object) {
  const ContentValue value = object.Required("weaponName");
  const std::string text = value.AsString();
  const auto name = ParseWeaponName(text);
  if (!name) throw value.Error("unknown weapon name \"" + text + "\"");
  return *name;
}

}  // namespace

// Gives an empty view for a value without a row. The names are string literals, so the view stays
// valid for the whole run.
std::string_view NameOf(WeaponData::Class weaponClass) {
  for (const auto& entry : kClassNames) {
    if (entry.value == weaponClass) return entry.name;
  }
  return {};
}

std::unique_ptr<WeaponData> ReadWeapon(const ContentValue& value, CatalogueBuilder& builder) {
  const ContentObject object = value.AsObject();
  auto weapon = std::make_unique<WeaponData>();
  weapon->weaponName = ReadWeaponName(object);
  weapon->firstPersonTemplate = object.String("firstPersonTemplate");
  weapon->thirdPersonTemplate = object.String("thirdPersonTemplate");
  weapon->previewTemplate = object.String("previewTemplate");
  // Icon and shoot sound may be left out and are then empty; the three templates above are
  // required.
  weapon->icon = object.String("icon", "");
  weapon->shootSound = object.String("shootSound", "");
  weapon->points = object.Required("points").AsIntInRange(0, 1'000'000);
  weapon->weaponType = object.Enum("weaponType", kWeaponTypeNames);
  weapon->weaponClass = object.Enum("weaponClass", kClassNames);
  weapon->autoShootingRange = object.Required("autoShootingRange").AsFloatInRange(0.0f, 10'000.0f);
  // Display bars only (out of 100, 80, 1000 and 120); firing uses firstPerson.
  const ContentObject statistics = object.Object("statistics");
  // The counts are not held to the scale of the bars, so a damage of 150 is accepted although its
  // bar is out of 100.
  weapon->damage = Count(statistics, "damage", 0);
  weapon->mobility = Count(statistics, "mobility", 0);
  weapon->fireRate = Count(statistics, "fireRate", 0);
  weapon->capacity = Count(statistics, "capacity", 0);
  statistics.RejectUnknownMembers();

  // The first skin is the standard look every lookup falls back to.
  const ContentArray skins = object.Required("skins").AsArray();
  if (skins.Size() == 0) throw skins.Error("a weapon needs at least one skin (the first is its standard look)");
  for (std::size_t i = 0; i < skins.Size(); ++i) {
    // Order is kept, so the first entry in the file becomes skins.front(), which ItemsDatabase
    // gives away for free weapons.
    weapon->skins.push_back(builder.ReadRecord<WeaponSkin>(skins[i], Item::ItemType::WeaponSkin));
  }
  weapon->firstPerson = ReadFirstPerson(object.Object("firstPerson"));
  // Placed after firstPerson because that is the last member taken from the record; any earlier it
  // would refuse members still to be read.
  object.RejectUnknownMembers();
  return weapon;
}

}  // namespace tavro::game
