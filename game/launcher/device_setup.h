#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/backend_client.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::engine {
class Device;
class LoadedContent;
}  // namespace tavro::engine
namespace tavro::backend {
class ImageSource;
class Transport;
}  // namespace tavro::backend

namespace tavro::game {

struct MatchContent;

inline constexpr std::string_view kLauncherScene = "Launcher";

// The client versions this build accepts, oldest first; the last one is the
// build's own and names it on the realtime service ("v" + version).
const std::vector<std::string>& AcceptedClientVersions();
std::string RealtimeVersionString();

// Registers the game's content families with the default registry (once per
// process) and loads every family under contentRoot. The result is read-only
// and shared by every device of the process. Errors are engine::ContentError.
std::shared_ptr<const engine::LoadedContent> LoadGameContent(const std::filesystem::path& contentRoot);

// Where a device's services are.
struct DeviceServices {
  // Opens the connection to the room service; required.
  realtime::RealtimeClient::TransportFactory realtimeTransport;
  // The backend service; none leaves the device without a backend client
  // (match-only tests, which hand the realtime client a ticket themselves).
  std::shared_ptr<backend::Transport> backendTransport;
  backend::BackendClient::Options backendOptions;
  // Serves avatar downloads inside this process, each at once (the embedded
  // services and tests); none downloads them over HTTP on worker threads.
  std::shared_ptr<backend::ImageSource> embeddedImages;
  // The realtime version string; empty means RealtimeVersionString().
  std::string appVersion;
};

// Turns a fresh engine device into a Tavro phone: the realtime client pumped
// by the device's steps, the backend client with the match's played-time and
// result reports, localization, the match (rules, character template, match
// scenes, room creation), the connection to the room service after sign-in,
// the "Launcher" scene, and the device's match event log. The Launcher scene
// is loaded at the end of the device's first step. `match` replaces the mode
// records and main settings of `content` (tests that edit them).
void SetUpDevice(engine::Device& device, const engine::LoadedContent& content, const DeviceServices& services,
                 const MatchContent* match = nullptr);

}  // namespace tavro::game
