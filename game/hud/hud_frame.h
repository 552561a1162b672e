#pragma once

#include "game/match/game_controller.h"
#include "platform/engine/game_object.h"

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// Makes every match scene of the device build the in-match panels (controls,
// health and pain, initialization screen and quit fader, menu with its
// button-layout editor, developer label) with their controllers, and
// registers the player-list row and the mode HUD templates.
void RegisterHudFrame(engine::Device& device);

// A panel controller of the current match scene; the controllers sit on the
// match controller's object. Null outside a match scene or when the scene
// was built without the HUD frame.
template <class T>
T* FindHudController() {
  GameController* controller = GameController::Instance();
  return controller != nullptr ? controller->gameObject().GetComponent<T>() : nullptr;
}

}  // namespace tavro::game
