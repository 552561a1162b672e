/*
 * Chooses each turn's action for the roles of a murder round: murderer, bystander and detective.
 * Every Think runs down a list of activities in order of urgency, and the first that takes the
 * turn ends it, with wandering as the last resort. The roles share helpers for showing the weapon,
 * gathering objects and spotting armed players. Plans that outlast a turn, such as a victim, a
 * suspected killer or a body under inspection, are kept as actor numbers and looked up among the
 * other players again each time.
 */
#include "game/bots/murder_strategies.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/game_settings.h"
#include "game/match/player_network_controller.h"
#include "game/match/timer_controller.h"
#include "platform/engine/game_object.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/physics/physics.h"

namespace tavro::game {
namespace {

constexpr std::string_view kEvidenceTag = "Evidence";
constexpr std::string_view kDroppedGunTag = "WeaponPickUp";
// Limits the search for pick-ups as well as for bodies to disguise as.
constexpr float kGatherRadius = 14.0f;
// Close enough for the look ray that offers the pick-up.
constexpr float kReachDistance = 1.8f;
constexpr float kFleeDistance = 12.0f;
constexpr float kFleeStride = 8.0f;
constexpr float kWitnessDistance = 4.0f;
constexpr float kBodyReach = 1.8f;
// Company within this distance makes a victim a poor choice.
constexpr float kCompanyRadius = 8.0f;
constexpr double kBodySeconds = 6.0;
// After the round begins the murderer plays innocent this long...
constexpr double kOpeningSeconds = 20.0;
// ...after each kill it lies low this long...
constexpr double kLowSeconds = 20.0;
// ...and once it has not killed for this long it strikes even when watched.
constexpr double kPatienceSeconds = 45.0;
// Look targets that are objects get ids from 2^40 up, which keeps them apart from bodies, whose
// ids are the actor number plus one.
constexpr std::uint64_t kObjectIds = std::uint64_t{1} << 40;
// The toggle is not tapped again before the last tap has shown.
constexpr double kToggleSeconds = 1.0;

// Reads the leading number of the HUD text, so "3/5" would give 3. Missing text, or text that does
// not start with a number, leaves 0.
int EvidenceHeld(BotMind& mind) {
  const std::optional<std::string> text = mind.hud.Text("evidenceCountText", 0, mind.now);
  int count = 0;
  if (text) std::from_chars(text->data(), text->data() + text->size(), count);
  return count;
}

// Returns null when the actor is no longer among the others; the murderer treats that like a
// death.
const PlayerNetworkController* CharacterOf(int actor) {
  for (const PlayerNetworkController* other : BotSenses::Others()) {
    if (other->OwnerActor() == actor) return other;
  }
  return nullptr;
}

bool HoldsGun() {
  const std::optional<BotSenses::Ammo> ammo = BotSenses::HeldAmmo();
  return ammo && !ammo->melee;
}

void Flee(BotMind& mind, const glm::vec3& threat) {
  glm::vec3 away = mind.position - threat;
  away.y = 0.0f;
  // Standing almost on the threat leaves no direction to normalize, so a fixed one is taken.
  if (glm::length(away) < 1e-3f) away = glm::vec3(1.0f, 0.0f, 0.0f);
  // With the bot at x = 10 and the threat at x = 6, the target is x = 18. It may lie inside a
  // wall, hence the nearest walkable cell below; without a grid or such a cell no new order is
  // given.
  const glm::vec3 target = mind.position + glm::normalize(away) * kFleeStride;
  if (mind.grid != nullptr) {
    if (auto cell = mind.grid->NearestWalkable(target)) {
      mind.navigator.GoTo(mind.grid->Centre(*cell), 2.0f);
      mind.intent.run = true;
    }
  }
}

}  // namespace

// The button flips the state rather than setting it, so it is pressed only when the weapon's state
// differs from the wish. Only a press that went through starts the pause: after one at 10.0 the
// next comes at 11.0 or later.
void MurderRoleStrategy::ShowWeapon(BotMind& mind, bool show) {
  if (!BotSenses::HeldAmmo() || BotSenses::WeaponShown() == show || mind.now < toggledAt_ + kToggleSeconds) return;
  if (mind.hud.Press("showHideWeaponButton", 0, mind.now)) toggledAt_ = mind.now;
}

bool MurderRoleStrategy::Gather(BotMind& mind, bool guns) {
  const engine::Collider* nearest = nullptr;
  float nearestDistance = kGatherRadius;
  engine::QueryOptions withTriggers;
  // Without this a pick-up whose only collider is a trigger would not be found.
  withTriggers.includeTriggers = true;
  for (const engine::Collider* collider :
       engine::Physics::OverlapSphere(mind.position, kGatherRadius, engine::layers::kEverything, withTriggers)) {
    const engine::GameObject& object = collider->gameObject();
    if (!object.CompareTag(kEvidenceTag) && !(guns && object.CompareTag(kDroppedGunTag))) continue;
    const float distance = glm::distance(mind.position, collider->bounds().center());
    if (distance < nearestDistance) {
      nearestDistance = distance;
      nearest = collider;
    }
  }
  if (nearest == nullptr) return false;
  const glm::vec3 where = nearest->bounds().center();
  const std::optional<bool> seen = mind.senses.Clear(mind.eyes, where);
  // Only the nearest object is considered. If it is hidden, or no ray was left to check it, the
  // turn goes to the caller's next activity.
  if (!seen || !*seen) return false;
  // The buttons come up through the look of earlier turns, so they are tried before looking and
  // walking on.
  if (mind.hud.Press("pickUpButton", 0, mind.now) || (guns && mind.hud.Press("pickUpWeaponButton", 0, mind.now))) {
    return true;
  }
  mind.LookAt(where, kObjectIds + *nearest->physicsId());
  if (nearestDistance > kReachDistance) {
    mind.navigator.GoTo(where, 0.5f);
  } else {
    mind.navigator.Stop();
  }
  return true;
}

std::optional<BotMind::Sighting> MurderRoleStrategy::ArmedInSight(BotMind& mind) {
  return mind.FindEnemy([](const PlayerNetworkController& other) { return BotSenses::ArmedVisibly(other); });
}

// Every living player but the victim counts as a witness here, whatever the role.
bool MurdererStrategy::Watched(BotMind& mind, const PlayerNetworkController& victim) {
  for (PlayerNetworkController* other : BotSenses::Others()) {
    if (other == &victim || !BotSenses::Alive(*other)) continue;
    const std::optional<bool> clear = mind.senses.Clear(BotSenses::Eyes(*other), mind.eyes);
    // Out of rays counts as watched: better safe than seen.
    if (!clear || *clear) return true;
  }
  return false;
}

// Needs evidence in hand. The button is tried before the bodies are searched, as it shows in
// answer to a look from an earlier turn; until then the bot keeps looking at a body and walks up
// to it.
bool MurdererStrategy::Disguise(BotMind& mind) {
  if (EvidenceHeld(mind) <= 0) return false;
  if (mind.hud.Press("dressingUpButton", 0, mind.now)) return true;
  for (PlayerNetworkController* other : BotSenses::Others()) {
    const int actor = other->OwnerActor();
    if (BotSenses::Alive(*other) || triedBodies_.contains(actor)) continue;
    const glm::vec3 body = BotSenses::ZoneCentre(*other, HitBox::HitBoxType::body);
    const float distance = glm::distance(mind.position, body);
    if (distance > kGatherRadius) continue;
    // A body whose disguise the HUD never offers is given up after a while.
    if (bodyActor_ != actor) {
      bodyActor_ = actor;
      bodySince_ = mind.now;
    } else if (mind.now > bodySince_ + kBodySeconds) {
      // A body first looked at at 30 is dropped once the time passes 36, and the loop goes
      // straight on to the next one.
      triedBodies_.insert(actor);
      continue;
    }
    mind.LookAt(body, static_cast<std::uint64_t>(actor) + 1);
    if (distance > kBodyReach) mind.navigator.GoTo(BotSenses::Position(*other), 0.5f);
    return true;
  }
  return false;
}

// Prefers the living player with the fewest others nearby and uses distance only to break ties:
// someone alone 20 away is chosen over someone 5 away with two companions. The choice is made anew
// each turn, as company changes.
bool MurdererStrategy::Stalk(BotMind& mind) {
  const std::vector<PlayerNetworkController*> others = BotSenses::Others();
  const PlayerNetworkController* prey = nullptr;
  int preyCompany = 0;
  float preyDistance = 0.0f;
  for (const PlayerNetworkController* other : others) {
    if (!BotSenses::Alive(*other)) continue;
    const glm::vec3 where = BotSenses::Position(*other);
    if (mind.navigator.Unreachable(where)) continue;
    int company = 0;
    for (const PlayerNetworkController* near : others) {
      if (near != other && BotSenses::Alive(*near) &&
          glm::distance(where, BotSenses::Position(*near)) < kCompanyRadius) {
        ++company;
      }
    }
    const float distance = glm::distance(mind.position, where);
    if (prey == nullptr || company < preyCompany || (company == preyCompany && distance < preyDistance)) {
      prey = other;
      preyCompany = company;
      preyDistance = distance;
    }
  }
  if (prey == nullptr) return false;
  mind.navigator.GoTo(BotSenses::Position(*prey), 1.0f);
  mind.intent.run = preyDistance > 6.0f;
  // A failed route gives the turn back, so that Think can go on to gathering.
  return !mind.navigator.Failed();
}

void MurdererStrategy::Think(BotMind& mind) {
  // In the first seconds of a round, as its clock shows, it plays innocent.
  const GameController* controller = GameController::Instance();
  const TimerController* clock = controller != nullptr ? controller->Timer() : nullptr;
  // The clock reads the time left: with a round time of 180 the opening lasts while it shows more
  // than 160. Without a controller, mode or clock there is no opening.
  const bool opening = clock != nullptr && controller->RoundState() == RoundState::StartRound && clock->IsActive() &&
                       controller->GameMode() != nullptr &&
                       clock->GetRoundTime() > static_cast<float>(controller->GameMode()->Settings().RoundTime()) -
                                                   static_cast<float>(kOpeningSeconds);
  if (mind.spawnedAt != seenSpawn_) {
    seenSpawn_ = mind.spawnedAt;
    lastKillAt_ = mind.now;
    committedTo_.reset();
    triedBodies_.clear();
  }
  if (committedTo_) {
    const PlayerNetworkController* target = CharacterOf(*committedTo_);
    // Whoever caused the death, it counts as the kill. With a death at 100 the murderer lies low
    // until 120 and turns bold after 145.
    if (target == nullptr || !BotSenses::Alive(*target)) {
      committedTo_.reset();
      lastKillAt_ = mind.now;
      lowUntil_ = mind.now + kLowSeconds;
    }
  }
  const EnemyFilter anybody = [](const PlayerNetworkController&) { return true; };
  // A victim already chosen overrides lying low, so a started attack is not broken off.
  const bool lyingLow = !committedTo_ && (opening || mind.now < lowUntil_);
  if (std::optional<BotMind::Sighting> victim = lyingLow ? std::nullopt : mind.FindEnemy(anybody)) {
    const PlayerNetworkController* target = victim->enemy.Get();
    const bool bold = mind.now > lastKillAt_ + kPatienceSeconds;
    const bool committed = target != nullptr && committedTo_ == target->OwnerActor();
    if (target != nullptr && (committed || bold || !Watched(mind, *target))) {
      // Stored before the attack, so that on the next turn witnesses no longer hold it back.
      committedTo_ = target->OwnerActor();
      ShowWeapon(mind, true);
      mind.LookAfterMagazine(true);
      mind.Engage(*victim);
      return;
    }
  }
  // Reached only on turns without an attack, so the weapon goes away before the bot mingles with
  // others.
  ShowWeapon(mind, false);
  // The first activity that returns true skips the others, so at most one of them steers the bot.
  // While lying low it still collects disguises and evidence but follows nobody.
  if (Disguise(mind) || (!lyingLow && Stalk(mind)) || Gather(mind, false)) return;
  mind.Wander();
}

void BystanderStrategy::Think(BotMind& mind) {
  // A gun in hand passes the whole turn to armed_. Without one, fleeing comes before gathering,
  // which here includes dropped guns; picking one up brings the bot to this branch on later turns.
  if (HoldsGun()) {
    armed_.Think(mind);
    return;
  }
  if (std::optional<BotMind::Sighting> threat = ArmedInSight(mind); threat && threat->distance < kFleeDistance) {
    if (const PlayerNetworkController* armed = threat->enemy.Get()) {
      Flee(mind, BotSenses::Position(*armed));
      return;
    }
  }
  if (Gather(mind, true)) return;
  mind.Wander();
}

void DetectiveStrategy::WatchDeaths(BotMind& mind) {
  const std::vector<PlayerNetworkController*> others = BotSenses::Others();
  for (PlayerNetworkController* other : others) {
    const bool alive = BotSenses::Alive(*other);
    // The first sight of a player only records the state, so someone already dead then is not
    // taken for a fresh death.
    auto [known, fresh] = aliveByActor_.try_emplace(other->OwnerActor(), alive);
    if (!fresh && known->second && !alive) {
      // Who stood over the body with a weapon out is who did it.
      for (PlayerNetworkController* suspect : others) {
        if (suspect == other || !BotSenses::Alive(*suspect) || !BotSenses::ArmedVisibly(*suspect)) continue;
        if (glm::distance(BotSenses::Position(*suspect), BotSenses::Position(*other)) > kWitnessDistance) continue;
        const std::optional<bool> seen = mind.senses.Clear(mind.eyes, BotSenses::Eyes(*suspect));
        // A later match overwrites an earlier one, so one suspect is held at a time.
        if (seen && *seen) killerActor_ = suspect->OwnerActor();
      }
    }
    // Updated after the comparison; done earlier, the change from alive to dead would be lost.
    known->second = alive;
  }
}

void DetectiveStrategy::Think(BotMind& mind) {
  ShowWeapon(mind, true);
  WatchDeaths(mind);
  if (killerActor_) {
    const int killer = *killerActor_;
    const EnemyFilter isKiller = [killer](const PlayerNetworkController& other) {
      return other.OwnerActor() == killer;
    };
    std::optional<BotMind::Sighting> sighting = mind.FindEnemy(isKiller);
    mind.LookAfterMagazine(sighting.has_value());
    if (sighting) {
      mind.Engage(*sighting);
      return;
    }
    if (mind.Seek(isKiller)) return;
    // Neither in sight nor to be sought out: the suspect is forgotten, and the detective gathers
    // and wanders until it witnesses another death.
    killerActor_.reset();
  }
  if (Gather(mind, false)) return;
  mind.Wander();
}

}  // namespace tavro::game
