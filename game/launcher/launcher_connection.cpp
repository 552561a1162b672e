/*
 * Carries the signed-in player over to the room service. Construction registers for realtime
 * callbacks and for the inventory message; that message runs ConnectRealtime, which copies name,
 * ticket and version into the client before connecting. OnConnectedToMaster then publishes the
 * local player's properties, taking the display name from the nick name set earlier.
 */
#include "game/launcher/launcher_connection.h"

#include <spdlog/spdlog.h>

#include "game/account/backend.h"
#include "game/match/player_properties.h"
#include "game/match/realtime_access.h"
#include "platform/engine/device.h"
#include "platform/engine/messages.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {

LauncherConnection::LauncherConnection(engine::Device& device, std::string appVersion)
    : device_(&device), appVersion_(std::move(appVersion)) {
  auto* client = RealtimeOf(device);
  if (client == nullptr) throw std::logic_error("LauncherConnection: the device has no realtime client");
  realtimeNotices_ = client->AddCallbackTarget(*this);
  inventoryLoaded_ = device.messages().Subscribe("OnCompleteLoadInventory", [this] { ConnectRealtime(); });
}

LauncherConnection::~LauncherConnection() = default;

LauncherConnection& LauncherConnection::Install(engine::Device& device, std::string appVersion) {
  // One instance per device: a repeated call returns the existing one and ignores its appVersion.
  if (auto* existing = device.Find<LauncherConnection>()) return *existing;
  return device.Emplace<LauncherConnection>(device, std::move(appVersion));
}

void LauncherConnection::ConnectRealtime() {
  auto* client = RealtimeOf(*device_);
  if (client == nullptr || client->IsConnected()) return;
  engine::Device::Scope scope(*device_);
  const std::string ticket = Backend::Client().SessionTicket();
  if (ticket.empty()) {
    spdlog::error("{}: cannot connect to the room service before signing in", device_->name());
    return;
  }
  std::string nick = Backend::GetPlayerDisplayName();
  // An empty display name falls back to the username, and the result serves as both nick name and
  // user id.
  if (nick.empty()) nick = Backend::Client().Username();
  client->SetNickName(nick);
  client->SetMessageQueueRunning(true);
  client->SetUserId(nick);
  client->SetTicket(ticket);
  client->SetAppVersion(appVersion_);
  client->Connect();
}

void LauncherConnection::OnConnectedToMaster() {
  auto* client = RealtimeOf(*device_);
  if (client == nullptr) return;
  engine::Device::Scope scope(*device_);
  if (client->InRoom()) client->LeaveRoom();
  using Props = PlayerPropertiesExtensions;
  const realtime::Player& local = client->LocalPlayer();
  // The reset has to come first, or it would clear the id and name written next.
  Props::Reset(local);
  Props::SetId(local, Backend::Client().PlayerId());
  Props::SetDisplayName(local, client->NickName());
}

}  // namespace tavro::game
