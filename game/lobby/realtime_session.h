#pragma once

#include <optional>
#include <string>

#include "platform/engine/event.h"
#include "platform/realtime/realtime_callbacks.h"

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// The device's presence on the room service, which outlives scenes: connects
// with the backend display name as nick name and user id, the session ticket
// (renewed first when it is about to expire) and the build's version string;
// each time the master server is reached it leaves a room it is still in,
// resets the local player's properties and writes "PlayFabId" and
// "DisplayName". Reconnects when asked; a reconnect after an attempt that
// never reached the service waits a second of game time, so a service that is
// down is not asked again every frame. A session that another phone of the
// same player took over is not taken back, or the two would knock each other
// off for ever.
class RealtimeSession final : private realtime::RealtimeCallbacks {
 public:
  static constexpr double kRetryDelaySeconds = 1.0;

  RealtimeSession(engine::Device& device, std::string appVersion);
  ~RealtimeSession() override;
  RealtimeSession(const RealtimeSession&) = delete;
  RealtimeSession& operator=(const RealtimeSession&) = delete;

  static RealtimeSession& Install(engine::Device& device, std::string appVersion);

  // Starts connecting unless connected, connecting or renewing the ticket.
  void Connect();
  // Connects again after a loss: at once, or a second after a failed attempt.
  void RequestReconnect();

 private:
  void ConnectWithTicket(const std::string& ticket);
  void RetryWhenDue();
  void OnConnectedToMaster() override;
  void OnDisconnected(realtime::DisconnectCause cause) override;

  engine::Device* device_;
  std::string appVersion_;
  bool renewing_ = false;
  bool attemptFailed_ = false;  // the last connect attempt ended before reaching the master
  bool reachedMaster_ = false;  // since the last connect attempt
  realtime::DisconnectCause lastCause_ = realtime::DisconnectCause::None;
  std::optional<double> retryAt_;
  engine::Subscription realtimeNotices_;
  engine::Subscription retryTimer_;
};

}  // namespace tavro::game
