#pragma once

#include <memory>

namespace tavro::engine {
class Device;
class LoadedContent;
class LocaleTable;
class MapCatalogue;
class SceneManager;
}  // namespace tavro::engine

namespace tavro::game {

// Registers every map of the catalogue as a match scene: the map itself, its
// MapSettings, the match controller with its timer, the spectator camera and
// the interface roots.
void RegisterMatchScenes(engine::SceneManager& scenes, const engine::MapCatalogue& catalogue);

class CameraController;
// The camera rig of a match scene with its view bob and weapon sway, tuned
// by the device's main settings when it has them.
CameraController& BuildCameraRig(engine::Device& device);

// Adds the match objects to the scene being built on the device.
void BuildMatchObjects(engine::Device& device);

// Readies a device that has a realtime client to play matches: main settings
// and rule objects from the loaded content, the networked character
// template, network objects, the match scenes and room creation.
void InstallMatch(engine::Device& device, const engine::LoadedContent& content);

struct MatchContent;
// The same from content given piece by piece (maps and locales may be null).
void InstallMatch(engine::Device& device, const MatchContent& match, std::shared_ptr<const engine::MapCatalogue> maps,
                  std::shared_ptr<const engine::LocaleTable> locales);

}  // namespace tavro::game
