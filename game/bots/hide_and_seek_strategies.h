#pragma once

#include <optional>

#include <glm/vec3.hpp>

#include "game/bots/bot_mind.h"
#include "game/bots/bot_strategy.h"

namespace tavro::game {

// A hider: keeps out of the seekers' sight. While no seeker can see it, it
// drifts between places and settles where none looks; once one sees it, it
// sprints (holding Run, as long as the stamina bar lets it) to a place out
// of that seeker's view, or straight away from it when none is near.
class HiderStrategy : public BotStrategy {
 public:
  void Think(BotMind& mind) override;

 private:
  // The nearest living seeker that has a clear view of the bot's eyes.
  std::optional<glm::vec3> SeenBy(BotMind& mind);
  void Flee(BotMind& mind, const glm::vec3& threatEyes);

  double calmUntil_ = 0.0;
};

// A seeker: chases the nearest hider in sight and looks straight at it,
// since a close look is what catches; with none in sight it heads for the
// nearest hider the device shows, else searches the map.
class SeekerStrategy : public BotStrategy {
 public:
  void Think(BotMind& mind) override;
};

}  // namespace tavro::game
