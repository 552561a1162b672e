#pragma once

#include "platform/realtime/room_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavro::realtime {

// Notices of the realtime client, all run from RealtimeClient::Service on the
// device's main thread. Override what you need; the rest do nothing.
class RealtimeCallbacks {
 public:
  virtual ~RealtimeCallbacks() = default;

  virtual void OnConnected() {}
  virtual void OnConnectedToMaster() {}
  virtual void OnDisconnected(DisconnectCause /*cause*/) {}
  virtual void OnJoinedLobby() {}
  virtual void OnRoomListUpdate(const std::vector<RoomInfo>& /*changed*/) {}
  virtual void OnLobbyStatisticsUpdate() {}
  virtual void OnCreatedRoom() {}
  virtual void OnCreateRoomFailed(ErrorCode /*code*/, const std::string& /*message*/) {}
  virtual void OnJoinedRoom() {}
  virtual void OnJoinRoomFailed(ErrorCode /*code*/, const std::string& /*message*/) {}
  virtual void OnLeftRoom() {}
  virtual void OnPlayerEnteredRoom(const Player& /*player*/) {}
  virtual void OnPlayerLeftRoom(const Player& /*player*/) {}
  virtual void OnMasterClientSwitched(const Player& /*newMaster*/) {}
  virtual void OnRoomPropertiesUpdate(const PropertyTable& /*changed*/) {}
  virtual void OnPlayerPropertiesUpdate(const Player& /*target*/, const PropertyTable& /*changed*/) {}
  virtual void OnFriendListUpdate(const std::vector<FriendInfo>& /*friends*/) {}
  virtual void OnEvent(std::uint8_t /*code*/, const protocol::Bytes& /*payload*/, int /*sender*/) {}
  // A private message for this player; the sender is as the service verified it.
  virtual void OnPrivateMessage(const protocol::PrivateMessage& /*message*/) {}
  // What became of a private message this device sent.
  virtual void OnPrivateMessageResult(const protocol::PrivateMessageResult& /*result*/) {}
};

}  // namespace tavro::realtime
