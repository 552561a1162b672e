#pragma once

#include <string>

#include "platform/engine/event.h"
#include "platform/realtime/realtime_callbacks.h"

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// Connects the device to the room service once the backend has signed the
// player in and loaded the inventory ("OnCompleteLoadInventory"): the display
// name as nick name and user id, the session ticket as proof, and the build's
// version string. Once connected it resets the local player's properties and
// writes "PlayFabId" and "DisplayName". Lives as long as the device, across
// scene changes.
class LauncherConnection final : private realtime::RealtimeCallbacks {
 public:
  LauncherConnection(engine::Device& device, std::string appVersion);
  ~LauncherConnection() override;
  LauncherConnection(const LauncherConnection&) = delete;
  LauncherConnection& operator=(const LauncherConnection&) = delete;

  static LauncherConnection& Install(engine::Device& device, std::string appVersion);

  // Starts connecting unless already connected or connecting.
  void ConnectRealtime();
  [[nodiscard]] const std::string& AppVersion() const { return appVersion_; }

 private:
  void OnConnectedToMaster() override;

  engine::Device* device_;
  std::string appVersion_;
  engine::Subscription inventoryLoaded_;
  engine::Subscription realtimeNotices_;
};

}  // namespace tavro::game
