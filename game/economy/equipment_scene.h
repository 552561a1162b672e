#pragma once

namespace tavro::engine {
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

// The launcher's equipment and customization screens and the menu camera
// they move, under the launcher root; after the panel switcher is built.
void BuildEquipmentObjects(engine::Device& device, engine::GameObject& root);

}  // namespace tavro::game
