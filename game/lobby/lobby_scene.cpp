/*
 * Runs six Create calls with one device and one parent and keeps none of the results; PhotonMenu
 * and ServersList, for instance, meet later through the device's room cache and the
 * "UpdateServers" message.
 */
#include "game/lobby/lobby_scene.h"

#include "game/lobby/ads.h"
#include "game/lobby/connection.h"
#include "game/lobby/create_sever.h"
#include "game/lobby/games.h"
#include "game/lobby/photon_menu.h"
#include "game/lobby/servers_list.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"

namespace tavro::game {

void BuildLobbyObjects(engine::Device& device, engine::GameObject& launcherRoot) {
  PhotonMenu::Create(device, &launcherRoot);
  Ads::Create(device, &launcherRoot);
  Connection::Create(device, &launcherRoot);
  Games::Create(device, &launcherRoot);
  ServersList::Create(device, &launcherRoot);
  CreateSever::Create(device, &launcherRoot);
}

}  // namespace tavro::game
