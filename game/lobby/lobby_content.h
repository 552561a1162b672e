#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tavro::engine {
class ContentObject;
class ContentRegistry;
class Device;
}  // namespace tavro::engine

namespace tavro::game {

// The lobby's authored data, content/lobby/CreateServer.json.
struct LobbyContent {
  // The sub-modes a server can be created with, as the room's "GameSubMode"
  // holds them; the creation panel chooses index 1 by default.
  std::vector<std::string> gameSubModes;

  // The device's lobby content, or null when none was installed.
  static const LobbyContent* Of(const engine::Device& device);
};

// Reads the file's root; throws engine::ContentError naming the member at fault.
LobbyContent ReadLobbyContent(const engine::ContentObject& root);

// Loads the lobby folder, which holds CreateServer.json and nothing else.
LobbyContent LoadLobbyContent(const std::filesystem::path& folder);

// Adds the "lobby" family to a content registry.
void RegisterLobbyContentLoader(engine::ContentRegistry& registry);

// Hands the shared lobby content to the device (none leaves it without).
void InstallLobbyContent(engine::Device& device, std::shared_ptr<const LobbyContent> content);

}  // namespace tavro::game
