/*
 * Runs one round of fighting per decision: engage an enemy in sight, else seek one, else wander.
 * Subclasses call Fight() and build on the sighting it returns.
 */
#include "game/bots/fighter_strategy.h"

#include "game/match/player_network_controller.h"

namespace tavro::game {

// With OtherTeams, a bot on team 1 fights team 2 but neither team 1 nor team 0. Its own team is
// read anew on each call, so a team change takes effect at once.
EnemyFilter FighterStrategy::Filter() const {
  if (enemies_ == Enemies::Everybody) return [](const PlayerNetworkController&) { return true; };
  return [](const PlayerNetworkController& other) {
    const PlayerNetworkController* me = BotSenses::Me();
    const int mine = me != nullptr ? BotSenses::Team(*me) : 0;
    const int theirs = BotSenses::Team(other);
    // Team 0 plays no part (spectators, the not yet placed).
    return theirs != 0 && (theirs != mine || mine == 0);
  };
}

std::optional<BotMind::Sighting> FighterStrategy::Fight(BotMind& mind) {
  const EnemyFilter isEnemy = Filter();
  std::optional<BotMind::Sighting> sighting = mind.FindEnemy(isEnemy);
  mind.LookAfterMagazine(sighting.has_value());
  if (sighting) {
    mind.Engage(*sighting);
  } else if (!mind.Seek(isEnemy)) {
    mind.Wander();
  }
  return sighting;
}

void FighterStrategy::Think(BotMind& mind) { Fight(mind); }

}  // namespace tavro::game
