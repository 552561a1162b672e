#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "protocol/property_value.h"

namespace tavro::realtime {
struct Player;
}

namespace tavro::game {

using protocol::PropertyValue;

// Typed access to a player's property table in the current room. Reads see
// the values known locally; writes are single-key updates that show once the
// service has announced them. Counters are incremented only by their owner.
class PlayerPropertiesExtensions {
 public:
  static constexpr std::string_view TEAM_ID = "TeamId";
  static constexpr std::string_view PLAYFAB_ID = "PlayFabId";
  static constexpr std::string_view KILLS = "Kills";
  static constexpr std::string_view POINTS = "Points";
  static constexpr std::string_view DEATHS = "Deaths";
  static constexpr std::string_view EVIDENCE = "Evidence";
  static constexpr std::string_view PLACE = "Place";
  static constexpr std::string_view PING = "Ping";
  static constexpr std::string_view COLOR_ID = "ColorId";
  static constexpr std::string_view ROLE = "Role";
  static constexpr std::string_view SUB_NAME = "SubName";
  static constexpr std::string_view IS_DEAD = "isDead";
  static constexpr std::string_view DISPLAY_NAME = "DisplayName";

  using Player = realtime::Player;

  static std::optional<PropertyValue> Get(const Player& player, std::string_view key, std::optional<PropertyValue> def);
  // Any client may write any player's table.
  static void Set(const Player& player, std::string_view key, PropertyValue value);
  // Read the locally known value (default 0), write value + count.
  static void Add(const Player& player, std::string_view key, int count);

  static std::string Id(const Player& player);
  static std::optional<std::string> DisplayName(const Player& player);
  // The name other players see: the display name, else the nickname.
  static std::string ShownName(const Player& player);
  static int Team(const Player& player);
  static int Role(const Player& player);
  static int SubNameId(const Player& player);
  static int PointsCount(const Player& player);
  static int Kills(const Player& player);
  static int Deaths(const Player& player);
  static int SpawnPlace(const Player& player);
  static int EvidenceCount(const Player& player);
  static int Ping(const Player& player);
  static int ColorId(const Player& player);
  static bool IsDead(const Player& player);

  static void SetId(const Player& player, std::string id);
  static void SetDisplayName(const Player& player, std::string name);
  static void SetTeam(const Player& player, int team);
  static void SetRole(const Player& player, int role);
  static void SetSpawnPlace(const Player& player, int place);
  static void SetEvidenceCount(const Player& player, int count);
  static void SetColorId(const Player& player, int colorId);
  static void SetSubName(const Player& player, int subName);
  static void SetIsDead(const Player& player, bool dead);

  static void AddKill(const Player& player) { Add(player, KILLS, 1); }
  static void AddDeath(const Player& player) { Add(player, DEATHS, 1); }
  static void AddEvidence(const Player& player) { Add(player, EVIDENCE, 1); }
  static void AddPoints(const Player& player, int points) { Add(player, POINTS, points); }
  static void UpdatePing(const Player& player);

  // "Kills" 0, "Deaths" 0, "Ping" = round trip, "Points" 0, as four updates.
  static void ResetScore(const Player& player);
  // "Role" 0, "TeamId" 0, then the score reset.
  static void Reset(const Player& player);
};

}  // namespace tavro::game
