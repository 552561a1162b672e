#pragma once

#include <string>

#include "platform/engine/event.h"
#include "platform/realtime/realtime_callbacks.h"

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// What a player chooses when creating a server.
struct MatchRoomOptions {
  std::string gameMode;  // a GameType name, e.g. "Murder"
  std::string mapName;   // the map scene to load
  std::string gameSubMode = "Normal";
  int maxPlayers = 10;
  int roundDuration = 1;  // index of "Fast", "Normal", "Long"
  int language = 0;
  std::string password;  // empty: an open room
};

// Creates and joins match rooms for a device: creation writes the room
// properties the lobby shows, and every joined room pauses the message queue
// and loads the scene its "MapName" names, whose match controller resumes it.
class MatchRooms : private realtime::RealtimeCallbacks {
 public:
  explicit MatchRooms(engine::Device& device);
  ~MatchRooms() override;
  MatchRooms(const MatchRooms&) = delete;
  MatchRooms& operator=(const MatchRooms&) = delete;

  static MatchRooms& Install(engine::Device& device);

  bool CreateRoom(const std::string& roomName, const MatchRoomOptions& options);
  bool JoinRoom(const std::string& roomName, const std::string& password = {});

 private:
  void OnJoinedRoom() override;

  engine::Device* device_;
  engine::Subscription realtimeNotices_;
};

}  // namespace tavro::game
