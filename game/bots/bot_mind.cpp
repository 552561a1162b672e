/*
 * Supplies the shared building blocks from which a bot's role behaviour is put together: finding,
 * fighting and seeking enemies, wandering, reloading and taking cover. The methods move nothing
 * themselves; they write the intent, give the navigator goals and, for ammunition, press reload or
 * a HUD button. They rely on the position, eyes and clock that Bot refreshes before the strategy
 * thinks. Sight tests share a limited number of rays per decision, so the searches stop when it is
 * used up.
 */
#include "game/bots/bot_mind.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <glm/geometric.hpp>

#include "game/match/player_network_controller.h"
#include "platform/engine/device.h"
#include "platform/engine/input/input.h"

namespace tavro::game {
namespace {

// Enemies further than this are not looked for.
constexpr float kSightRange = 60.0f;
constexpr float kKnifeReach = 1.6f;
// A gunfight is kept between these distances.
constexpr float kCloseDistance = 4.0f;
constexpr float kFarDistance = 16.0f;
// For a 30-round magazine the limit is 10.5, cut to 10, so 9 rounds or fewer count as low.
constexpr float kLowMagazineShare = 0.35f;
constexpr double kReloadPause = 1.5;
constexpr float kCoverSearchRadius = 8.0f;
constexpr int kCoverCandidates = 4;
constexpr double kCoverSeconds = 3.0;
constexpr float kStandingEyes = 1.5f;

// The added one keeps actor 0 apart from 0, the value BotAim holds when it has no target.
std::uint64_t IdOf(const PlayerNetworkController& character) {
  return static_cast<std::uint64_t>(character.OwnerActor()) + 1;
}

}  // namespace

// The aim takes the clamped member, not the raw parameter, so `skill` must stay declared before
// `aim` in the class.
BotMind::BotMind(engine::Device& device, float skill, std::uint32_t seed)
    : device(device), skill(std::clamp(skill, 0.0f, 1.0f)), random(seed), aim(this->skill), hud(device.world()) {}

std::optional<BotMind::Sighting> BotMind::FindEnemy(const EnemyFilter& isEnemy) {
  struct Candidate {
    PlayerNetworkController* character;
    float distance;
  };
  std::vector<Candidate> candidates;
  for (PlayerNetworkController* other : BotSenses::Others()) {
    if (!BotSenses::Alive(*other) || !isEnemy(*other)) continue;
    const float distance = glm::distance(position, BotSenses::Position(*other));
    if (distance <= kSightRange) candidates.push_back({other, distance});
  }
  // Nearest first, so the limited rays go to the closest enemies. If one at 12 is behind a wall
  // and one at 20 is visible, the one at 20 is returned. An empty result can also mean that the
  // rays ran out.
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
  for (const Candidate& candidate : candidates) {
    if (senses.RaysLeft() <= 0) break;
    if (auto point = senses.Sighted(eyes, *candidate.character)) {
      return Sighting{candidate.character, *point, candidate.distance};
    }
  }
  return std::nullopt;
}

// Takes effect when Bot hands the intent to the aim after the strategy has run. A changed id costs
// a new reaction time.
void BotMind::LookAt(const glm::vec3& point, std::uint64_t id) {
  intent.lookAt = point;
  intent.lookTarget = id;
}

void BotMind::Engage(const Sighting& sighting) {
  const PlayerNetworkController* enemy = sighting.enemy.Get();
  if (enemy == nullptr) return;
  LookAt(sighting.aimPoint, IdOf(*enemy));
  const std::optional<BotSenses::Ammo> ammo = BotSenses::HeldAmmo();
  const bool melee = ammo && ammo->melee;
  const glm::vec3 where = BotSenses::Position(*enemy);
  if (melee) {
    navigator.GoTo(where, 0.5f);
    intent.fire = sighting.distance <= kKnifeReach;
    intent.run = sighting.distance > 4.0f;
    return;
  }
  intent.fire = true;
  if (now >= nextStrafeFlip_) {
    strafeSide_ = (random() & 1u) != 0u ? 1.0f : -1.0f;
    // The next choice comes 0.8 to just under 2 seconds later. It is random, so the side may stay
    // the same.
    nextStrafeFlip_ = now + 0.8 + static_cast<double>(random() % 1200) / 1000.0;
  }
  if (sighting.distance > kFarDistance) {
    navigator.GoTo(where, 2.0f);
  } else {
    navigator.Stop();
    // Between 4 and 16 the bot only sidesteps; closer than 4 it also backs away. The pair (1,
    // -0.7) is longer than 1, so Bot::Drive scales it to about (0.82, -0.57).
    intent.strafe = {strafeSide_, sighting.distance < kCloseDistance ? -0.7f : 0.0f};
  }
}

// Heads for the nearest matching character without any sight test or range limit. Just that one is
// tried, so false can also mean that it cannot be reached, not that no enemy is left.
bool BotMind::Seek(const EnemyFilter& isEnemy) {
  const PlayerNetworkController* nearest = nullptr;
  float nearestDistance = std::numeric_limits<float>::max();
  for (PlayerNetworkController* other : BotSenses::Others()) {
    if (!BotSenses::Alive(*other) || !isEnemy(*other)) continue;
    const float distance = glm::distance(position, BotSenses::Position(*other));
    if (distance < nearestDistance) {
      nearestDistance = distance;
      nearest = other;
    }
  }
  if (nearest == nullptr || navigator.Unreachable(BotSenses::Position(*nearest))) return false;
  navigator.GoTo(BotSenses::Position(*nearest), 2.0f);
  intent.run = nearestDistance > 10.0f;
  return !navigator.Failed();
}

void BotMind::Wander() {
  // A goal is kept until it is reached or fails; otherwise each think would pick a new point and
  // the bot would get nowhere.
  if (navigator.HasGoal() && !navigator.Arrived() && !navigator.Failed()) return;
  if (grid == nullptr) return;
  if (auto point = grid->RandomPoint(random)) navigator.GoTo(*point, 0.0f);
}

void BotMind::LookAfterMagazine(bool enemyInSight) {
  const std::optional<BotSenses::Ammo> ammo = BotSenses::HeldAmmo();
  if (!ammo || ammo->melee || now < reloadAllowedAt_) return;
  if (ammo->inMagazine == 0 && ammo->reserve == 0) {
    // The pause starts only if the press succeeded, so a failed one is tried again at the next
    // think.
    if (hud.Press("changeNewWeaponButton", 0, now)) reloadAllowedAt_ = now + kReloadPause;
    return;
  }
  const bool low = ammo->inMagazine < static_cast<int>(static_cast<float>(ammo->magazine) * kLowMagazineShare);
  // An empty magazine is reloaded even in a fight, a low one only when no enemy is in sight.
  if (ammo->reserve > 0 && (ammo->inMagazine == 0 || (low && !enemyInSight))) {
    engine::Input::Of(device).PressReload();
    reloadAllowedAt_ = now + kReloadPause;
  }
}

bool BotMind::TakeCover(const glm::vec3& threatEyes) {
  // A chosen spot is kept for three seconds without testing it again, which saves rays and stops
  // the bot from switching between spots.
  if (coverGoal_ && now < coverUntil_) {
    navigator.GoTo(*coverGoal_, 0.5f);
    return true;
  }
  coverGoal_.reset();
  if (grid == nullptr) return false;
  std::uniform_real_distribution<float> offset(-kCoverSearchRadius, kCoverSearchRadius);
  for (int i = 0; i < kCoverCandidates && senses.RaysLeft() > 0; ++i) {
    const auto cell = grid->NearestWalkable(position + glm::vec3(offset(random), 0.0f, offset(random)));
    if (!cell) continue;
    const glm::vec3 spot = grid->Centre(*cell);
    const std::optional<bool> seen = senses.Clear(threatEyes, spot + glm::vec3(0.0f, kStandingEyes, 0.0f));
    // An empty result means the ray gave no answer, so only a definite "not clear" counts as
    // cover.
    if (seen && !*seen) {
      coverGoal_ = spot;
      coverUntil_ = now + kCoverSeconds;
      navigator.GoTo(spot, 0.5f);
      intent.run = true;
      return true;
    }
  }
  return false;
}

}  // namespace tavro::game
