#include "game/modes/local_match.h"

#include "game/match/game_controller.h"
#include "platform/engine/game_object.h"

namespace tavro::game {

PlayerNetworkController* LocalPlayer() {
  GameController* controller = GameController::Instance();
  return controller != nullptr ? controller->Player() : nullptr;
}

RoundState CurrentRoundState() {
  const GameController* controller = GameController::Instance();
  return controller != nullptr ? controller->RoundState() : RoundState::None;
}

void SetActive(engine::GameObject* object, bool active) {
  if (object != nullptr) object->SetActive(active);
}

}  // namespace tavro::game
