#include "game/bots/hide_and_seek_strategies.h"

#include <limits>

#include <glm/geometric.hpp>

#include "game/bots/nav_grid.h"
#include "game/match/player_network_controller.h"

namespace tavro::game {
namespace {

constexpr int kHiderTeam = 1;
constexpr int kSeekerTeam = 2;
// A seeker further away than this is not worth running from.
constexpr float kThreatRange = 25.0f;
constexpr float kHiderFleeStride = 10.0f;
// Closer than this the seeker stops walking and only keeps its look on the hider.
constexpr float kCatchDistance = 1.2f;
// A hider that was not seen for this long stops running.
constexpr double kCalmSeconds = 2.0;

bool LivingOf(const PlayerNetworkController& character, int team) {
  return BotSenses::Alive(character) && BotSenses::Team(character) == team;
}

std::uint64_t IdOf(const PlayerNetworkController& character) {
  return static_cast<std::uint64_t>(character.OwnerActor()) + 1;
}

}  // namespace

std::optional<glm::vec3> HiderStrategy::SeenBy(BotMind& mind) {
  std::optional<glm::vec3> nearest;
  float nearestDistance = std::numeric_limits<float>::max();
  for (PlayerNetworkController* other : BotSenses::Others()) {
    if (!LivingOf(*other, kSeekerTeam)) continue;
    const glm::vec3 eyes = BotSenses::Eyes(*other);
    const float distance = glm::distance(eyes, mind.eyes);
    if (distance > kThreatRange || distance >= nearestDistance) continue;
    const std::optional<bool> clear = mind.senses.Clear(eyes, mind.eyes);
    // Out of rays counts as seen: better running than caught.
    if (!clear || *clear) {
      nearest = eyes;
      nearestDistance = distance;
    }
  }
  return nearest;
}

void HiderStrategy::Flee(BotMind& mind, const glm::vec3& threatEyes) {
  if (mind.TakeCover(threatEyes)) {
    mind.intent.run = true;
    return;
  }
  glm::vec3 away = mind.position - threatEyes;
  away.y = 0.0f;
  if (glm::length(away) < 1e-3f) away = glm::vec3(1.0f, 0.0f, 0.0f);
  if (mind.grid == nullptr) return;
  if (auto cell = mind.grid->NearestWalkable(mind.position + glm::normalize(away) * kHiderFleeStride)) {
    mind.navigator.GoTo(mind.grid->Centre(*cell), 1.0f);
    mind.intent.run = true;
  }
}

void HiderStrategy::Think(BotMind& mind) {
  if (const std::optional<glm::vec3> threat = SeenBy(mind)) {
    calmUntil_ = mind.now + kCalmSeconds;
    Flee(mind, *threat);
    return;
  }
  if (mind.now < calmUntil_) {
    // Keep going where the flight led, still sprinting.
    mind.intent.run = mind.navigator.HasGoal() && !mind.navigator.Arrived();
    return;
  }
  // Unseen: a hider that has arrived stays put, the best hiding there is.
  if (mind.navigator.HasGoal() && mind.navigator.Arrived()) {
    mind.intent.hold = true;
    return;
  }
  mind.Wander();
}

void SeekerStrategy::Think(BotMind& mind) {
  const auto isHider = [](const PlayerNetworkController& other) { return LivingOf(other, kHiderTeam); };
  if (const std::optional<BotMind::Sighting> sighting = mind.FindEnemy(isHider)) {
    const PlayerNetworkController* hider = sighting->enemy.Get();
    if (hider == nullptr) return;
    mind.LookAt(sighting->aimPoint, IdOf(*hider));
    if (sighting->distance > kCatchDistance) {
      mind.navigator.GoTo(BotSenses::Position(*hider), 0.5f);
      mind.intent.run = true;
    } else {
      mind.navigator.Stop();
    }
    return;
  }
  if (!mind.Seek(isHider)) mind.Wander();
}

}  // namespace tavro::game
