/*
 * Registers the launcher scene and builds its object tree under one root. The order of
 * construction matters: LauncherPanels comes before the screens and the shell last, because Menu
 * fetches the panel switcher while it is being created and throws without it. Signing in starts
 * from the Login component added here.
 */
#include "game/launcher/launcher_scene.h"

#include "game/account/login.h"
#include "game/account/version_control.h"
#include "game/economy/economy_scene.h"
#include "game/economy/launcher_panels.h"
#include "game/launcher/device_setup.h"
#include "game/launcher/launcher_shell.h"
#include "game/launcher/permissions.h"
#include "game/lobby/lobby_scene.h"
#include "game/lobby/servers_list.h"
#include "game/social/chat.h"
#include "game/social/friends.h"
#include "game/social/profile_scene.h"
#include "platform/backend/backend_client.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scenes.h"
#include "platform/engine/world.h"

namespace tavro::game {

void RegisterLauncherScene(engine::SceneManager& scenes) {
  // A second call keeps the builder already registered.
  if (scenes.Has(kLauncherScene)) return;
  scenes.Register(std::string(kLauncherScene), [](engine::Device& device) { BuildLauncherObjects(device); });
}

void BuildLauncherObjects(engine::Device& device) {
  // Signing in needs the backend; a device without one has nothing to show here yet.
  if (device.Find<backend::BackendClient>() == nullptr) return;
  engine::GameObject& root = device.CreateObject("Launcher");
  root.AddComponent<Permissions>();
  LauncherPanels::Create(device, &root);
  engine::GameObject& login = device.CreateObject("Login", &root);
  login.AddComponent<Login>();
  engine::GameObject& version = device.CreateObject("VersionControl", &root);
  version.AddComponent<VersionControl>().currentVersions = AcceptedClientVersions();
  BuildLobbyObjects(device, root);
  // The ServersList lookup runs after the lobby has been built, and its result is passed on
  // without a null check here.
  Friends::Create(device, &root, device.world().FindObjectOfType<ServersList>(true));
  Chat::Create(device, root);
  BuildProfileObjects(device, root);
  BuildEconomyObjects(device, root);
  BuildLauncherShell(device, root);
}

}  // namespace tavro::game
