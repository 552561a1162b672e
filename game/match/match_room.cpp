/*
 * Creates and joins rooms for one device and loads the map scene once the device is in a room.
 * CreateRoom writes the match options as room properties, and OnJoinedRoom reads the map name back
 * from the room, so the scene follows the room and not the local options. A room whose map is not
 * a known scene is logged as an error and left.
 */
#include "game/match/match_room.h"

#include <nlohmann/json.hpp>

#include <spdlog/spdlog.h>

#include "game/match/match_event_log.h"
#include "game/match/realtime_access.h"
#include "game/match/room_properties.h"
#include "platform/engine/device.h"
#include "platform/engine/scenes.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {

MatchRooms::MatchRooms(engine::Device& device) : device_(&device) {
  auto* client = RealtimeOf(device);
  if (client == nullptr) throw std::logic_error("MatchRooms: the device has no realtime client");
  realtimeNotices_ = client->AddCallbackTarget(*this);
}

MatchRooms::~MatchRooms() = default;

MatchRooms& MatchRooms::Install(engine::Device& device) { return device.FindOrEmplace<MatchRooms>(device); }

bool MatchRooms::CreateRoom(const std::string& roomName, const MatchRoomOptions& options) {
  auto* client = RealtimeOf(*device_);
  if (client == nullptr) return false;
  using R = RoomPropertiesHandler;
  realtime::RoomOptions room;
  room.maxPlayers = options.maxPlayers;
  room.properties[std::string(R::MAP_NAME)] = options.mapName;
  // The braces reject a narrowing conversion at compile time, so the property keeps its 32-bit
  // type.
  room.properties[std::string(R::ROUND_DURATION)] = std::int32_t{options.roundDuration};
  room.properties[std::string(R::GAME_MODE)] = options.gameMode;
  room.properties[std::string(R::GAME_SUB_MODE)] = options.gameSubMode;
  room.properties[std::string(R::LANGUAGE)] = std::int32_t{options.language};
  // Repeats the five keys set above; a property added there must be listed here too if the lobby
  // is to see it.
  room.lobbyProperties = {std::string(R::MAP_NAME), std::string(R::ROUND_DURATION), std::string(R::GAME_MODE),
                          std::string(R::GAME_SUB_MODE), std::string(R::LANGUAGE)};
  // The service keeps the password; the lobby only learns that there is one.
  room.password = options.password;
  return client->CreateRoom(roomName, room);
}

bool MatchRooms::JoinRoom(const std::string& roomName, const std::string& password) {
  auto* client = RealtimeOf(*device_);
  return client != nullptr && client->JoinRoom(roomName, password);
}

void MatchRooms::OnJoinedRoom() {
  auto* client = RealtimeOf(*device_);
  const realtime::Room* room = client != nullptr ? client->CurrentRoom() : nullptr;
  if (room == nullptr) return;
  const auto mapName = protocol::GetProperty<std::string>(room->properties, RoomPropertiesHandler::MAP_NAME);
  // The missing property is tested first, because the map name can be dereferenced only when it is
  // present.
  if (!mapName || !device_->scenes().Has(*mapName)) {
    const std::string text = "room \"" + room->name + "\" names the map \"" + mapName.value_or("") +
                             "\", which is not a scene of this build";
    spdlog::error("{}: {}", device_->name(), text);
    // LogMatchEvent writes to the current device's log, so this device is made current first.
    engine::Device::Scope scope(*device_);
    LogMatchEvent("error", {{"text", text}});
    client->LeaveRoom();
    return;
  }
  // Calls and instantiations wait until the match controller exists.
  client->SetMessageQueueRunning(false);
  // Only this path stops the message queue; the early returns above leave it as it was.
  device_->LoadScene(*mapName);
}

}  // namespace tavro::game
