#pragma once

#include <optional>

#include <glm/vec4.hpp>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"
#include "platform/engine/physics/physics.h"

namespace tavro::engine {
class GameObject;
}

namespace tavro::game {

class PlayerNetworkController;

// Automatic shooting of the "Easy" sub-mode: the local player's weapon fires
// by itself while the crosshair rests on another player within the weapon's
// automatic range; a player aimed at but too far tints the crosshair and
// shows how much closer to come. It also names the player under the
// crosshair. Modes call the per-frame steps; in the chatting and
// gifts-farming modes the match controller's frame names the player.
class AutoShootingController : public engine::Component {
 public:
  static constexpr std::string_view kEasySubMode = "Easy";

  // The current device's controller, or null outside a match scene.
  static AutoShootingController* Instance();

  bool autoShooting = true;
  float autoShootingLength = 12.0f;
  float autoShootingCheckLength = 25.0f;
  glm::vec4 normalCroshairColor{1.0f, 1.0f, 1.0f, 1.0f};
  glm::vec4 disabledAutoShootingColor{1.0f, 0.25f, 0.25f, 1.0f};
  engine::Handle<PlayerNetworkController> playerToShoot;
  engine::Handle<engine::GameObject> otherPlayer;
  int otherPlayerRaycastLength = 18;
  std::optional<engine::RaycastHit> raycastHit;

  void CheckAutoShooting();
  void UpdateShooting();
  void UpdateOtherPlayerName();
  void SetShotRange(float length) { autoShootingLength = length; }
  void UpdateAutoShootingRange();
  void SetCroshair(bool normal, float distance);

 private:
  void Awake() override;
  void Start() override;

  // Whether the current weapon is a scope that can be zoomed right now.
  [[nodiscard]] bool ScopeAvailable(const PlayerNetworkController& local) const;
  void ShowMiddleStatus(const std::string& text) const;

  engine::Subscription controllerFrame_;
};

}  // namespace tavro::game
