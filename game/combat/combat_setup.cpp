/*
 * Sets up combat on a device by handing it to four installers in turn, for hit zones, impact
 * marks, explosion damage limits and weapons.
 */
#include "game/combat/combat_setup.h"

#include "game/combat/bullet_projectiles_controller.h"
#include "game/combat/character_hit_zones.h"
#include "game/combat/explosion_damage.h"
#include "game/combat/register_weapons.h"

namespace tavro::game {

void RegisterCombat(engine::Device& device) {
  InstallHitZones(device);
  BulletProjectilesController::InstallInMatchScenes(device);
  ExplosionDamage::InstallCeiling(device);
  RegisterWeapons(device);
}

}  // namespace tavro::game
