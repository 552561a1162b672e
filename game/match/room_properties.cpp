/*
 * Reads and writes the current room's shared properties through the current device's realtime
 * client. Typed getters fetch a value with GetRoomProperties and pass it through Typed, which
 * turns a missing or wrongly typed value into none. Writes meet in SetRoomProperties, which lets
 * only the master client through.
 */
#include "game/match/room_properties.h"

#include "game/match/realtime_access.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

template <class T>
std::optional<T> Typed(const std::optional<PropertyValue>& value) {
  if (!value) return std::nullopt;
  // The match is exact, with no conversion: a number stored under a text key reads as none.
  if (const T* typed = std::get_if<T>(&*value)) return *typed;
  return std::nullopt;
}

}  // namespace

std::optional<PropertyValue> RoomPropertiesHandler::GetRoomProperties(std::string_view key,
                                                                      std::optional<PropertyValue> def) {
  const realtime::RealtimeClient* client = CurrentRealtime();
  // Without a client or room the result is none, not def, which is why Round and GameSubMode
  // repeat their defaults in value_or.
  if (client == nullptr) return std::nullopt;
  const realtime::Room* room = client->CurrentRoom();
  if (room == nullptr) return std::nullopt;
  if (const PropertyValue* value = protocol::FindProperty(room->properties, key)) return *value;
  return def;
}

void RoomPropertiesHandler::SetRoomProperties(std::string_view key, PropertyValue value) {
  realtime::RealtimeClient* client = CurrentRealtime();
  // On other clients the call does nothing and reports nothing, so shared code may call it on
  // every peer.
  if (client == nullptr || !client->InRoom() || !client->IsMasterClient()) return;
  client->SetRoomProperty(std::string(key), std::move(value));
}

int RoomPropertiesHandler::Round() {
  return Typed<std::int32_t>(GetRoomProperties(ROUND, std::int32_t{0})).value_or(0);
}

std::optional<std::string> RoomPropertiesHandler::RoundState() {
  return Typed<std::string>(GetRoomProperties(ROUND_STATE, std::nullopt));
}

std::optional<std::string> RoomPropertiesHandler::GameMode() {
  return Typed<std::string>(GetRoomProperties(GAME_MODE, std::nullopt));
}

std::string RoomPropertiesHandler::GameSubMode() {
  return Typed<std::string>(GetRoomProperties(GAME_SUB_MODE, std::string("Normal"))).value_or("Normal");
}

// Counts from the locally known round: a missing value reads as 0, so the first call writes 1.
void RoomPropertiesHandler::AddRound() { SetRoomProperties(ROUND, std::int32_t{Round() + 1}); }

void RoomPropertiesHandler::SetRoundState(std::string state) { SetRoomProperties(ROUND_STATE, std::move(state)); }

}  // namespace tavro::game
