/*
 * Keeps one device signed in to the room service. Connect obtains a usable session ticket,
 * renewing it first if needed, and ConnectWithTicket sets the identity on the client and starts
 * the attempt. The callbacks record how that attempt went in reachedMaster_, attemptFailed_ and
 * lastCause_, and RequestReconnect reads those to connect at once, wait or give up.
 */
#include "game/lobby/realtime_session.h"

#include <stdexcept>

#include <spdlog/spdlog.h>

#include "game/account/backend.h"
#include "game/match/player_properties.h"
#include "game/match/realtime_access.h"
#include "platform/backend/backend_client.h"
#include "platform/engine/device.h"
#include "platform/engine/time.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {

RealtimeSession::RealtimeSession(engine::Device& device, std::string appVersion)
    : device_(&device), appVersion_(std::move(appVersion)) {
  auto* client = RealtimeOf(device);
  if (client == nullptr) throw std::logic_error("RealtimeSession: the device has no realtime client");
  realtimeNotices_ = client->AddCallbackTarget(*this);
}

RealtimeSession::~RealtimeSession() = default;

RealtimeSession& RealtimeSession::Install(engine::Device& device, std::string appVersion) {
  return device.FindOrEmplace<RealtimeSession>(device, std::move(appVersion));
}

void RealtimeSession::Connect() {
  auto* client = RealtimeOf(*device_);
  if (client == nullptr || client->IsConnected() || renewing_) return;
  engine::Device::Scope scope(*device_);
  backend::BackendClient& backend = Backend::Client();
  // Kept as a copy so the renewal's failure callback can still fall back on it.
  const std::string ticket = backend.SessionTicket();
  if (ticket.empty()) {
    spdlog::error("{}: cannot connect to the room service before signing in", device_->name());
    return;
  }
  if (!backend.TicketExpiresSoon()) {
    ConnectWithTicket(ticket);
    return;
  }
  // A phone that sat idle holds a ticket the room service would refuse.
  renewing_ = true;
  backend.RenewSession(
      [this](const backend::LoginResult& renewed) {
        renewing_ = false;
        ConnectWithTicket(renewed.sessionTicket);
      },
      [this, ticket](const backend::BackendError&) {
        renewing_ = false;
        spdlog::warn("{}: Cant renew the session ticket", device_->name());
        ConnectWithTicket(ticket);
      });
}

void RealtimeSession::ConnectWithTicket(const std::string& ticket) {
  auto* client = RealtimeOf(*device_);
  // Checked again because a renewal may have taken time and the client may have connected
  // meanwhile.
  if (client == nullptr || client->IsConnected()) return;
  engine::Device::Scope scope(*device_);
  std::string nick = Backend::GetPlayerDisplayName();
  if (nick.empty()) nick = Backend::Client().Username();
  client->SetNickName(nick);
  client->SetMessageQueueRunning(true);
  client->SetUserId(nick);
  client->SetTicket(ticket);
  client->SetAppVersion(appVersion_);
  // Cleared before connecting, so OnDisconnected judges this attempt and not an earlier one.
  reachedMaster_ = false;
  lastCause_ = realtime::DisconnectCause::None;
  client->Connect();
}

void RealtimeSession::RequestReconnect() {
  // One retry is already scheduled, and further requests must not push it back.
  if (retryAt_) return;
  if (lastCause_ == realtime::DisconnectCause::DuplicateSession) {
    spdlog::warn("{}: the player connected from another phone; not reconnecting", device_->name());
    return;
  }
  if (!attemptFailed_) {
    Connect();
    return;
  }
  // An attempt that failed at clock time 12.0 is retried on the first update at or after 13.0.
  retryAt_ = device_->clock().time() + kRetryDelaySeconds;
  retryTimer_ = device_->AddSystem(engine::SystemPhase::BeforeUpdate, [this](float) { RetryWhenDue(); });
}

void RealtimeSession::RetryWhenDue() {
  if (!retryAt_ || device_->clock().time() < *retryAt_) return;
  // Emptied before Connect, so a new failure can schedule its own retry.
  retryAt_.reset();
  retryTimer_.Reset();
  Connect();
}

void RealtimeSession::OnConnectedToMaster() {
  auto* client = RealtimeOf(*device_);
  if (client == nullptr) return;
  reachedMaster_ = true;
  attemptFailed_ = false;
  engine::Device::Scope scope(*device_);
  if (client->InRoom()) client->LeaveRoom();
  using Props = PlayerPropertiesExtensions;
  const realtime::Player& local = client->LocalPlayer();
  // Reset comes first, or it would wipe the id and display name written below.
  Props::Reset(local);
  Props::SetId(local, Backend::Client().PlayerId());
  Props::SetDisplayName(local, client->NickName());
}

void RealtimeSession::OnDisconnected(realtime::DisconnectCause cause) {
  if (cause == realtime::DisconnectCause::DisconnectByClientLogic) return;
  lastCause_ = cause;
  // A drop after reaching the master gives false, so the next reconnect is immediate; if that
  // attempt then dies early, this gives true and the one after it waits.
  attemptFailed_ = !reachedMaster_;
  reachedMaster_ = false;
}

}  // namespace tavro::game
