#include "game/modes/death_match_mode.h"

#include "game/combat/auto_shooting_controller.h"

namespace tavro::game {

void DeathMatchMode::StartBeforeRound() {
  if (auto* autoShooting = AutoShootingController::Instance()) autoShooting->CheckAutoShooting();
}

void DeathMatchMode::Update() {
  if (auto* autoShooting = AutoShootingController::Instance()) {
    autoShooting->UpdateOtherPlayerName();
    autoShooting->UpdateShooting();
  }
}

}  // namespace tavro::game
