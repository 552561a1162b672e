#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "game/bots/bot_aim.h"
#include "game/bots/bot_senses.h"
#include "game/bots/hud_buttons.h"
#include "game/bots/navigator.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
}

namespace tavro::game {

class PlayerNetworkController;

// What one decision settles until the next: where to look, whether to pull
// the trigger once the view is on target, how to move besides the path.
struct BotIntent {
  std::optional<glm::vec3> lookAt;
  std::uint64_t lookTarget = 0;  // who the point belongs to: a new one costs a reaction
  bool fire = false;
  bool run = false;
  bool hold = false;       // stand still, joystick at rest (a window that moving would close)
  glm::vec2 strafe{0.0f};  // x sideways, y forward, relative to the view, on top of the path
};

// Who a behaviour fights.
using EnemyFilter = std::function<bool(const PlayerNetworkController&)>;

// A bot's state of mind during one decision: its senses, legs, aim and HUD
// finger, the generator its choices draw from, and the behaviours that
// several roles share (finding and fighting an enemy, seeking, wandering,
// looking after the magazine, taking cover).
class BotMind {
 public:
  BotMind(engine::Device& device, float skill, std::uint32_t seed);

  engine::Device& device;
  float skill;
  std::mt19937 random;
  BotSenses senses;
  Navigator navigator;
  BotAim aim;
  HudButtons hud;
  BotIntent intent;
  const NavGrid* grid = nullptr;
  double now = 0.0;

  // Refreshed at the start of every decision.
  engine::Handle<PlayerNetworkController> me;
  glm::vec3 position{0.0f};
  glm::vec3 eyes{0.0f};
  // Game time of this character's spawn (a new character, or alive again).
  double spawnedAt = 0.0;

  // The nearest enemy in sight (rays permitting) and the point to aim at.
  struct Sighting {
    engine::Handle<PlayerNetworkController> enemy;
    glm::vec3 aimPoint{0.0f};
    float distance = 0.0f;
  };
  [[nodiscard]] std::optional<Sighting> FindEnemy(const EnemyFilter& isEnemy);
  // Aims, fires, and keeps a fighting distance while strafing.
  void Engage(const Sighting& sighting);
  // Heads for the nearest living enemy the device shows; false when none.
  bool Seek(const EnemyFilter& isEnemy);
  // Walks to a random place, a new one once there.
  void Wander();
  // Reloads an empty magazine, or a low one with nobody in sight; changes to
  // another weapon when the held one is out of rounds altogether.
  void LookAfterMagazine(bool enemyInSight);
  // Moves out of the threat's sight to a nearby place; false when none found.
  bool TakeCover(const glm::vec3& threatEyes);
  // Looks at a point without a target of its own.
  void LookAt(const glm::vec3& point, std::uint64_t id);

 private:
  double nextStrafeFlip_ = 0.0;
  float strafeSide_ = 1.0f;
  double reloadAllowedAt_ = 0.0;
  std::optional<glm::vec3> coverGoal_;
  double coverUntil_ = 0.0;
};

}  // namespace tavro::game
