/*
 * Gives mode rules and HUDs access to the running match that tolerates its absence. The readers
 * fall back to null or RoundState::None without a GameController, and the setters skip absent
 * targets.
 */
#include "game/modes/local_match.h"

#include "game/match/game_controller.h"
#include "game/match/match_sub_controllers.h"
#include "platform/engine/component.h"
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

void ShowWidget(engine::Component* widget, bool active) {
  if (widget != nullptr) widget->gameObject().SetActive(active);
}

void SetMiddleSubStatus(const std::string& text) {
  GameController* controller = GameController::Instance();
  // The pointer is null both without a controller and when the controller has no sub-controllers;
  // the text is then dropped.
  if (MatchSubControllers* parts = controller != nullptr ? controller->SubControllers() : nullptr) {
    parts->SetMidleSubStatus(text);
  }
}

}  // namespace tavro::game
