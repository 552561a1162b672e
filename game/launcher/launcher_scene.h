#pragma once

namespace tavro::engine {
class Device;
class SceneManager;
}  // namespace tavro::engine

namespace tavro::game {

// Registers the "Launcher" scene: the sign-in screen and the version gate
// when the device has a backend client, nothing otherwise (the launcher's
// other screens join it as they are built).
void RegisterLauncherScene(engine::SceneManager& scenes);

// Builds the launcher's objects on the device.
void BuildLauncherObjects(engine::Device& device);

}  // namespace tavro::game
