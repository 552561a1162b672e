#include "game/lobby/lobby_scene.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"

namespace tavro::game {

void BuildLobbyObjects(engine::Device& device, engine::GameObject& launcherRoot) {
  (void)device;
  (void)launcherRoot;
}

}  // namespace tavro::game
