/*
 * Runs a deathmatch bot in two stages: a weapon selection that advances one tap per decision, then
 * the shared Fight() round with a retreat laid over it. While PickWeapons() returns true, Think()
 * does nothing else, so the bot neither fights nor moves.
 */
#include "game/bots/death_match_strategy.h"

#include "game/match/player_network_controller.h"

namespace tavro::game {
namespace {

// The selection window is given up on after this long.
constexpr double kPickingSeconds = 2.0;
constexpr int kLowHealth = 35;
constexpr std::size_t kCategoriesTried = 3;
constexpr std::size_t kEntriesTried = 4;

}  // namespace

bool DeathMatchStrategy::PickWeapons(BotMind& mind) {
  // A changed spawn time is what restarts the selection. After a spawn at 50 it is given up once
  // the time passes 52, whatever step it had reached.
  if (mind.spawnedAt != seenSpawn_) {
    seenSpawn_ = mind.spawnedAt;
    picking_ = Picking::Open;
  }
  if (picking_ == Picking::Done || mind.now > mind.spawnedAt + kPickingSeconds) {
    picking_ = Picking::Done;
    return false;
  }
  HudButtons& hud = mind.hud;
  switch (picking_) {
    case Picking::Open:
      picking_ = hud.Press("selectWeaponButton", 0, mind.now) ? Picking::Category : Picking::Done;
      break;
    case Picking::Category:
      category_ = mind.random() % kCategoriesTried;
      // A category that cannot be tapped falls back to the first one; the entry step does the
      // same.
      if (!hud.Press("weaponSelection", category_, mind.now)) {
        category_ = 0;
        hud.Press("weaponSelection", 0, mind.now);
      }
      picking_ = Picking::Entry;
      break;
    case Picking::Entry:
      if (!hud.Press("weaponsCategoryList", mind.random() % kEntriesTried, mind.now)) {
        hud.Press("weaponsCategoryList", 0, mind.now);
      }
      picking_ = Picking::Accept;
      break;
    case Picking::Accept:
      hud.Press("aceptSelectionButton", 0, mind.now);
      picking_ = Picking::Done;
      break;
    case Picking::Done: break;
  }
  // Evaluated after the step, so the decision that taps accept already releases the bot and goes
  // on to fight.
  mind.intent.hold = picking_ != Picking::Done;
  return mind.intent.hold;
}

void DeathMatchStrategy::TakeBonus(BotMind& mind) {
  // The flag is cleared only when the panel is gone, which limits the bonus to one successful tap
  // per showing.
  if (!mind.hud.Shown("bonusWeaponPanel", 0, mind.now)) {
    bonusTaken_ = false;
    return;
  }
  if (!bonusTaken_ && mind.hud.Press("selectBonusWeaponButton", 0, mind.now)) bonusTaken_ = true;
}

void DeathMatchStrategy::Think(BotMind& mind) {
  if (PickWeapons(mind)) return;
  TakeBonus(mind);
  const std::optional<BotMind::Sighting> sighting = Fight(mind);
  if (!sighting) return;
  const std::optional<BotSenses::Ammo> ammo = BotSenses::HeldAmmo();
  const bool empty = ammo && !ammo->melee && ammo->inMagazine == 0;
  const PlayerNetworkController* enemy = sighting->enemy.Get();
  if (enemy != nullptr && (empty || BotSenses::Health() < kLowHealth)) {
    // This must follow Fight(), since it overrides the intent set there: strafing would pull the
    // bot off its way to cover, and an empty magazine has nothing to fire.
    if (mind.TakeCover(BotSenses::Eyes(*enemy))) {
      mind.intent.strafe = {0.0f, 0.0f};
      mind.intent.fire = !empty;
    }
  }
}

}  // namespace tavro::game
