#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/realtime/realtime_callbacks.h"

namespace tavro::engine {
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

// The device's cache of the lobby's open rooms, kept across scenes as the
// device's own (two phones in one process never share it).
struct CachedRoomList {
  std::vector<realtime::RoomInfo> rooms;
};

// A text property a listed room exposes to the lobby ("MapName", "GameMode",
// ...); empty when the room has none.
std::string LobbyText(const realtime::RoomInfo& room, std::string_view key);

// Joins the room service's lobby whenever the master server is reached and
// keeps the room-list cache from the service's changed entries; announces
// every change ("UpdateServers", RoomsUpdate) and asks for a reconnect when
// the link drops or creating a room failed. Emptying the cache when disabled
// means a scene change never leaves a stale list behind.
class PhotonMenu : public engine::Component, private realtime::RealtimeCallbacks {
 public:
  // The current device's room list.
  static std::vector<realtime::RoomInfo>& RoomList();
  static std::vector<realtime::RoomInfo>& RoomListOf(engine::Device& device);

  static PhotonMenu& Create(engine::Device& device, engine::GameObject* parent);

  // Applies one update of changed entries to the cache.
  void UpdateRooms(const std::vector<realtime::RoomInfo>& changed);

  engine::Event<const std::vector<realtime::RoomInfo>&> RoomsUpdate;

 private:
  void OnEnable() override;
  void OnDisable() override;

  void OnConnectedToMaster() override;
  void OnDisconnected(realtime::DisconnectCause cause) override;
  void OnRoomListUpdate(const std::vector<realtime::RoomInfo>& changed) override;
  void OnLobbyStatisticsUpdate() override;
  void OnCreateRoomFailed(realtime::ErrorCode code, const std::string& message) override;

  void JoinLobby();
  void RequestReconnect();

  engine::Subscription realtimeNotices_;
};

}  // namespace tavro::game
