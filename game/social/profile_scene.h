#pragma once

namespace tavro::engine {
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

// Builds the profile's launcher components under the launcher's root: the
// avatar cache, the profile screen, the own avatar and the leaderboards.
void BuildProfileObjects(engine::Device& device, engine::GameObject& launcherRoot);

}  // namespace tavro::game
