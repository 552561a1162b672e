#pragma once

namespace tavro::engine {
class Device;
struct MapSceneData;
}  // namespace tavro::engine

namespace tavro::game {

// Gives the plain objects a map scene built for its event objects, trigger
// volumes and props their game components, and adds the scene's event system
// (a scene view of its own) when the map has event objects.
void BuildSceneEvents(engine::Device& device, const engine::MapSceneData& map);

}  // namespace tavro::game
