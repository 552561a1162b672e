/*
 * Decides, at each Think call, what a traitor bot and an innocent bot do next. The traitor
 * remembers its victim by actor number, so that an attack once begun goes on even when witnesses
 * turn up. The innocent gives bodies the first claim on its turn and leaves the rest to the
 * detective it holds. Both compare mind.spawnedAt with the spawn they last saw and drop memory of
 * the earlier life, such as the victim or the inspected bodies, before deciding anything.
 */
#include "game/bots/investigation_strategies.h"

#include <glm/geometric.hpp>

#include "game/match/player_network_controller.h"

namespace tavro::game {
namespace {

constexpr int kInnocentTeam = 1;
// Once it has not killed for this long a traitor strikes even when watched.
constexpr double kTraitorPatienceSeconds = 40.0;
// Bodies farther away are not noticed.
constexpr float kNoticeRadius = 14.0f;
// Close enough that the look ray rests on the body without fail.
constexpr float kInspectDistance = 3.0f;
// A body whose inspect button never shows is given up after this long.
constexpr double kBodyGiveUpSeconds = 8.0;

bool LivingInnocent(const PlayerNetworkController& other) {
  return BotSenses::Alive(other) && BotSenses::Team(other) == kInnocentTeam;
}

}  // namespace

// Only the two eye positions go into the test, so which way the other player faces plays no part.
bool TraitorStrategy::Watched(BotMind& mind, const PlayerNetworkController& victim) {
  for (PlayerNetworkController* other : BotSenses::Others()) {
    if (other == &victim || !LivingInnocent(*other)) continue;
    const std::optional<bool> clear = mind.senses.Clear(BotSenses::Eyes(*other), mind.eyes);
    // Out of rays counts as watched: better safe than seen.
    if (!clear || *clear) return true;
  }
  return false;
}

void TraitorStrategy::Think(BotMind& mind) {
  // The patience clock starts at the spawn: one at 100 makes the traitor bold after 140, if no
  // victim dies before.
  if (mind.spawnedAt != seenSpawn_) {
    seenSpawn_ = mind.spawnedAt;
    lastKillAt_ = mind.now;
    committedTo_.reset();
  }
  if (committedTo_) {
    // Starting from false lets a victim who is no longer among the others count as dead, which
    // ends the commitment.
    bool alive = false;
    for (const PlayerNetworkController* other : BotSenses::Others()) {
      if (other->OwnerActor() == *committedTo_) alive = BotSenses::Alive(*other);
    }
    if (!alive) {
      committedTo_.reset();
      lastKillAt_ = mind.now;
    }
  }
  const EnemyFilter innocent = [](const PlayerNetworkController& other) { return LivingInnocent(other); };
  std::optional<BotMind::Sighting> victim = mind.FindEnemy(innocent);
  if (const PlayerNetworkController* target = victim ? victim->enemy.Get() : nullptr) {
    // An empty committedTo_ equals no actor number, so this is false until a victim has been
    // chosen.
    const bool committed = committedTo_ == target->OwnerActor();
    const bool bold = mind.now > lastKillAt_ + kTraitorPatienceSeconds;
    if (committed || bold || !Watched(mind, *target)) {
      committedTo_ = target->OwnerActor();
      mind.LookAfterMagazine(true);
      mind.Engage(*victim);
      return;
    }
  }
  mind.LookAfterMagazine(false);
  if (!mind.Seek(innocent)) mind.Wander();
}

bool InnocentStrategy::Inspect(BotMind& mind) {
  // The panel was read: close it and move on.
  if (mind.hud.Shown("deadBodyInfoPanel", 0, mind.now)) {
    mind.hud.Press("hideDeadInfoButton", 0, mind.now);
    return true;
  }
  // The button belongs to the body looked at on an earlier turn, so this comes before the search
  // below can change bodyActor_; 0 means none yet.
  if (bodyActor_ != 0 && mind.hud.Press("showDeadInfoButton", 0, mind.now)) {
    inspected_.insert(bodyActor_);
    return true;
  }
  const PlayerNetworkController* body = nullptr;
  // Starting at the radius makes the one comparison below serve as both range limit and nearest
  // test.
  float bodyDistance = kNoticeRadius;
  for (const PlayerNetworkController* other : BotSenses::Others()) {
    if (BotSenses::Alive(*other) || inspected_.contains(other->OwnerActor())) continue;
    const float distance = glm::distance(mind.position, BotSenses::Position(*other));
    if (distance < bodyDistance) {
      body = other;
      bodyDistance = distance;
    }
  }
  if (body == nullptr) return false;
  const glm::vec3 where = BotSenses::ZoneCentre(*body, HitBox::HitBoxType::body);
  const std::optional<bool> seen = mind.senses.Clear(mind.eyes, where);
  if (!seen || !*seen) return false;
  const int actor = body->OwnerActor();
  if (bodyActor_ != actor) {
    bodyActor_ = actor;
    bodySince_ = mind.now;
  } else if (mind.now > bodySince_ + kBodyGiveUpSeconds) {
    inspected_.insert(actor);
    return false;
  }
  mind.LookAt(where, static_cast<std::uint64_t>(actor) + 1);
  if (bodyDistance > kInspectDistance) {
    mind.navigator.GoTo(BotSenses::Position(*body), 1.0f);
  } else {
    mind.navigator.Stop();
  }
  return true;
}

void InnocentStrategy::Think(BotMind& mind) {
  if (mind.spawnedAt != seenSpawn_) {
    seenSpawn_ = mind.spawnedAt;
    inspected_.clear();
    bodyActor_ = 0;
  }
  if (Inspect(mind)) return;
  // The detective gets no turn while a body is being inspected. A death in that time is noticed at
  // its next turn and judged by who stands there then.
  witness_.Think(mind);
}

}  // namespace tavro::game
