#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "protocol/property_value.h"

namespace tavro::game {

using protocol::PropertyValue;

// The room property table of the device's current room: reads with defaults,
// and single-key writes that only the master client sends.
class RoomPropertiesHandler {
 public:
  static constexpr std::string_view ROUND = "Round";
  static constexpr std::string_view ROUND_STATE = "RoundState";
  static constexpr std::string_view GAME_MODE = "GameMode";
  static constexpr std::string_view GAME_SUB_MODE = "GameSubMode";
  static constexpr std::string_view MAP_NAME = "MapName";
  static constexpr std::string_view ROUND_DURATION = "RoundDuration";
  static constexpr std::string_view LANGUAGE = "Language";

  // None outside a room; the room's value when it holds the key; else def.
  static std::optional<PropertyValue> GetRoomProperties(std::string_view key, std::optional<PropertyValue> def);
  // Sent only when in a room and this client is the master; otherwise nothing.
  static void SetRoomProperties(std::string_view key, PropertyValue value);

  static int Round();
  static std::optional<std::string> RoundState();
  static std::optional<std::string> GameMode();
  static std::string GameSubMode();
  static void AddRound();
  static void SetRoundState(std::string state);
};

}  // namespace tavro::game
