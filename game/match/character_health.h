#pragma once

#include <optional>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/event.h"

namespace tavro::game {

class PlayerNetworkController;

// The hit points of a character and the facts of its last death (killer,
// weapon, respawn delay). Every copy of a character holds its own count; the
// owner's client decides its own death.
class CharacterHealth : public engine::Component {
 public:
  // Seconds between the kill pop-up and the respawn.
  float respawnTime = 3.0f;

  // Raised on every copy when the hit points are set (role applied, sync).
  engine::Event<int> OnHealthUpdated;
  // Raised on every copy whose character died.
  engine::Event<> OnDie;

  [[nodiscard]] int HP() const { return health_; }
  [[nodiscard]] bool IsDead() const { return isDead_; }
  [[nodiscard]] std::optional<int> Killer() const { return killer_; }
  [[nodiscard]] const std::string& KillerWeapon() const { return killerWeapon_; }
  [[nodiscard]] float RespawnTime() const { return respawnTime; }

  // Sets the hit points and brings the character back to life; the owner
  // also clears its "isDead" property.
  void SetHP(int count);
  // The owner sets its hit points from outside the damage flow and tells
  // every copy (PhotonUpdateHealth).
  void UpdateHealth(int count);
  // The character dies by killerActor's weapon (none for no killer). On the
  // owner's client this writes "isDead" and "Deaths" and runs the match
  // controller's after-death handling and the mode's PlayerDead.
  void Die(std::optional<int> killerActor, std::string weapon);

 private:
  PlayerNetworkController* Character() const;

  int health_ = 0;
  bool isDead_ = false;
  std::optional<int> killer_;
  std::string killerWeapon_;
};

}  // namespace tavro::game
