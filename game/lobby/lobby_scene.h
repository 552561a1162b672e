#pragma once

namespace tavro::engine {
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

// Builds the lobby's launcher components under the launcher's root: the
// connection panel and the room-list cache, the mode list, the server
// browser and the server creation panel.
void BuildLobbyObjects(engine::Device& device, engine::GameObject& launcherRoot);

}  // namespace tavro::game
