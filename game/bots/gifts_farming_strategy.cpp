/*
 * Alternates timed phases of wandering and of standing still with the view on one randomly chosen
 * character, and taps the advert button in either phase.
 */
#include "game/bots/gifts_farming_strategy.h"

#include <random>
#include <vector>

#include "game/match/player_network_controller.h"

namespace tavro::game {

void GiftsFarmingStrategy::Think(BotMind& mind) {
  // The button is there only between adverts, once one has loaded.
  if (mind.hud.Shown("watchAd", 0, mind.now)) mind.hud.Press("watchAd", 0, mind.now);

  // The first decision also flips the phase, so the bot begins by looking, not walking.
  if (phaseEndsAt_ < 0.0 || mind.now >= phaseEndsAt_) {
    walking_ = !walking_;
    phaseEndsAt_ = mind.now + (walking_ ? kWalkSeconds : kLookSeconds);
    lookedAt_ = 0;
  }
  if (walking_) {
    mind.Wander();
    return;
  }
  mind.intent.hold = true;
  const std::vector<PlayerNetworkController*> others = BotSenses::Others();
  if (others.empty()) return;
  if (lookedAt_ == 0) {
    std::uniform_int_distribution<std::size_t> pick(0, others.size() - 1);
    // Adding one keeps actor 0 distinct from zero, which means nobody is chosen yet. If the chosen
    // character leaves, no other is picked until the next looking phase.
    lookedAt_ = static_cast<std::uint64_t>(others[pick(mind.random)]->OwnerActor()) + 1;
  }
  for (PlayerNetworkController* other : others) {
    if (static_cast<std::uint64_t>(other->OwnerActor()) + 1 == lookedAt_) {
      mind.LookAt(BotSenses::Eyes(*other), lookedAt_);
      return;
    }
  }
}

}  // namespace tavro::game
