/*
 * Mirrors the room service's lobby into a list owned by the device and tells the rest of the
 * launcher when to redraw. Enabling registers for service callbacks and tries to join the lobby;
 * each room update then goes through UpdateRooms, which changes the cache first and announces
 * afterwards, because listeners read the cache. Lost links are passed on to RealtimeSession, which
 * decides whether and when to connect.
 */
#include "game/lobby/photon_menu.h"

#include <nlohmann/json.hpp>

#include "game/lobby/realtime_session.h"
#include "game/match/match_event_log.h"
#include "game/match/realtime_access.h"
#include "game/match/room_properties.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

// A room has to pass all three tests; one that is visible but closed, for example, is left out.
bool Listed(const realtime::RoomInfo& room) { return room.isVisible && room.isOpen && !room.removedFromList; }

// What the device's lobby holds now, for the event log: never more than the lobby was told.
void LogRoomList(const std::vector<realtime::RoomInfo>& rooms) {
  nlohmann::json listed = nlohmann::json::array();
  for (const auto& room : rooms) {
    listed.push_back({{"name", room.name},
                      {"players", room.playerCount},
                      {"max_players", room.maxPlayers},
                      {"locked", room.hasPassword},
                      {"mode", LobbyText(room, RoomPropertiesHandler::GAME_MODE)},
                      {"map", LobbyText(room, RoomPropertiesHandler::MAP_NAME)}});
  }
  LogMatchEvent("room_list", {{"rooms", std::move(listed)}});
}

}  // namespace

std::string LobbyText(const realtime::RoomInfo& room, std::string_view key) {
  return protocol::GetProperty<std::string>(room.properties, key).value_or("");
}

std::vector<realtime::RoomInfo>& PhotonMenu::RoomList() { return RoomListOf(engine::Device::Current()); }

std::vector<realtime::RoomInfo>& PhotonMenu::RoomListOf(engine::Device& device) {
  return device.FindOrEmplace<CachedRoomList>().rooms;
}

PhotonMenu& PhotonMenu::Create(engine::Device& device, engine::GameObject* parent) {
  return device.CreateObject("PhotonMenu", parent).AddComponent<PhotonMenu>();
}

void PhotonMenu::OnEnable() {
  auto* client = RealtimeOf(device());
  if (client == nullptr) return;
  realtimeNotices_ = client->AddCallbackTarget(*this);
  // Back from a match the master server was reached while no launcher listened.
  JoinLobby();
}

void PhotonMenu::OnDisable() {
  realtimeNotices_.Reset();
  auto& rooms = RoomListOf(device());
  // An already empty cache logs nothing; otherwise the log gets one empty list after the clear.
  if (rooms.empty()) return;
  rooms.clear();
  LogRoomList(rooms);
}

void PhotonMenu::UpdateRooms(const std::vector<realtime::RoomInfo>& changed) {
  auto& rooms = RoomListOf(device());
  // A copy from before the update, needed because the loop edits the cache in place.
  const std::vector<realtime::RoomInfo> before = rooms;
  // Only listed entries ever enter the cache, so replacing each changed entry
  // leaves nothing closed, hidden or removed behind.
  for (const auto& entry : changed) {
    // Matching is by name, and a room that stays listed moves to the end: with A and B cached, an
    // update of A gives B, A, and a closed A leaves only B.
    std::erase_if(rooms, [&](const realtime::RoomInfo& cached) { return cached.name == entry.name; });
    if (Listed(entry)) rooms.push_back(entry);
  }
  if (rooms != before) LogRoomList(rooms);
  device().messages().Send("UpdateServers");
  RoomsUpdate.Raise(changed);
}

void PhotonMenu::JoinLobby() {
  auto* client = RealtimeOf(device());
  // OnEnable calls this in whatever state the client is, so only a client waiting on the master
  // server joins; otherwise OnConnectedToMaster tries again later.
  if (client != nullptr && client->State() == realtime::ClientState::ConnectedToMaster) client->JoinLobby();
}

void PhotonMenu::RequestReconnect() {
  if (auto* session = device().Find<RealtimeSession>()) session->RequestReconnect();
}

void PhotonMenu::OnConnectedToMaster() { JoinLobby(); }

void PhotonMenu::OnDisconnected(realtime::DisconnectCause /*cause*/) { RequestReconnect(); }

void PhotonMenu::OnRoomListUpdate(const std::vector<realtime::RoomInfo>& changed) { UpdateRooms(changed); }

void PhotonMenu::OnLobbyStatisticsUpdate() { device().messages().Send("UpdateServers"); }

// While the client is still connected, the request ends in Connect's early return.
void PhotonMenu::OnCreateRoomFailed(realtime::ErrorCode /*code*/, const std::string& /*message*/) {
  RequestReconnect();
}

}  // namespace tavro::game
