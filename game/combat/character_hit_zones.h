#pragma once

namespace tavro::engine {
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

// The hit zones of a character model: head, body, legs and hands as child
// objects of the character root, each with its collider and HitBox.
void AddHitZones(engine::GameObject& character);

// Gives every networked character of the device its hit zones.
void InstallHitZones(engine::Device& device);

}  // namespace tavro::game
