#include "game/lobby/lobby_scene.h"

#include "game/lobby/create_sever.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"

namespace tavro::game {

void BuildLobbyObjects(engine::Device& device, engine::GameObject& launcherRoot) {
  CreateSever::Create(device, &launcherRoot);
}

}  // namespace tavro::game
