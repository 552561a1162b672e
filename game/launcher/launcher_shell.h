#pragma once

namespace tavro::engine {
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

// Builds the launcher shell over the screens already built under root: the
// themes, the panel switcher with its left bar and upper panel, the loading
// overlay, the first-run intro and the parental lock.
void BuildLauncherShell(engine::Device& device, engine::GameObject& root);

}  // namespace tavro::game
