#pragma once

#include "protocol/messages.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavro::realtime {

using protocol::ErrorCode;
using protocol::FriendInfo;
using protocol::PropertyTable;
using protocol::PropertyValue;
using protocol::RoomInfo;
using protocol::RpcArgs;
using protocol::RpcTarget;
using protocol::RpcValue;

// A player in the current room as this device knows it.
struct Player {
  int actorNumber = 0;
  std::string nickName;
  std::string userId;
  PropertyTable properties;
  bool isLocal = false;
  bool isMasterClient = false;

  template <typename T>
  std::optional<T> Get(std::string_view key) const {
    return protocol::GetProperty<T>(properties, key);
  }
};

// The room this device is in.
struct Room {
  std::string name;
  int maxPlayers = 0;
  bool isOpen = true;
  bool isVisible = true;
  PropertyTable properties;
  std::vector<std::string> lobbyProperties;
  int masterActor = 0;
  std::map<int, Player> players;  // by actor number

  int PlayerCount() const { return static_cast<int>(players.size()); }
};

// Options of a room to create.
struct RoomOptions {
  int maxPlayers = 0;  // 0 = no limit
  bool isOpen = true;
  bool isVisible = true;
  PropertyTable properties;
  std::vector<std::string> lobbyProperties;  // property keys shown in the lobby's room list
  std::string password;                      // empty: an open room; kept by the service, never listed
};

// Who sent a call and when, by the service's clock.
struct RpcInfo {
  int sender = 0;
  double sentServerTime = 0;
  int viewId = 0;
};

// What the game needs to create a network object's local copy.
struct InstantiateInfo {
  std::string templateName;
  int viewId = 0;
  int owner = 0;
  bool isMine = false;
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  RpcArgs data;
};

enum class DisconnectCause {
  None,
  DisconnectByClientLogic,  // this device asked
  ExceptionOnConnect,       // the service could not be reached
  InvalidAuthentication,    // the session ticket was refused
  DisconnectByServerLogic,  // the service closed the connection (faults, shutdown)
  ConnectionLost,           // the link dropped
  BackgroundTimeout,        // the application stayed in the background past the keep-alive
  VersionRefused,           // the service does not take this application version
  DuplicateSession,         // the same user connected again elsewhere, which took over
};

const char* ToString(DisconnectCause cause);

enum class ClientState { Disconnected, Connecting, ConnectedToMaster, Joining, InRoom, Leaving };

}  // namespace tavro::realtime
