/*
 * Turns typed calls on a player into reads and writes of single keys in that player's property
 * table. Number getters go through ReadInt and Read, which look only at the table held in the
 * Player passed in and substitute a default. Setters, counters and resets all end in Set, which
 * finds the current realtime client and sends the value by the route for the local player or for
 * another one. Set doesn't edit the Player itself, so a getter called right after a setter may
 * still return the old value.
 */
#include "game/match/player_properties.h"

#include "game/match/realtime_access.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

using Ext = PlayerPropertiesExtensions;

template <class T>
T Read(const realtime::Player& player, std::string_view key, T def) {
  // The default replaces only a lookup that yields nothing; a stored 0, false or empty string is
  // returned as it is.
  return protocol::GetProperty<T>(player.properties, key).value_or(def);
}

int ReadInt(const realtime::Player& player, std::string_view key) { return Read<std::int32_t>(player, key, 0); }

}  // namespace

std::optional<PropertyValue> Ext::Get(const Player& player, std::string_view key, std::optional<PropertyValue> def) {
  if (const PropertyValue* value = protocol::FindProperty(player.properties, key)) return *value;
  return def;
}

void Ext::Set(const Player& player, std::string_view key, PropertyValue value) {
  realtime::RealtimeClient* client = CurrentRealtime();
  // Without a client the write is dropped silently, so callers can't tell from here whether a
  // value was sent.
  if (client == nullptr) return;
  // The local player's table also lives outside a room (taken into the next one).
  if (player.isLocal || (player.actorNumber == 0 && !client->InRoom())) {
    // Outside a room, actor number 0 counts as the local player even when isLocal is not set;
    // inside one, it takes the other branch.
    client->SetLocalPlayerProperty(std::string(key), std::move(value));
  } else {
    client->SetPlayerProperty(player.actorNumber, std::string(key), std::move(value));
  }
}

void Ext::Add(const Player& player, std::string_view key, int count) {
  // The new total is absolute: with 3 kills known here and a count of 1, the value sent is 4. Two
  // clients doing this at once would both send 4, which is why one owner per counter matters.
  Set(player, key, std::int32_t{ReadInt(player, key) + count});
}

std::string Ext::Id(const Player& player) { return Read<std::string>(player, PLAYFAB_ID, ""); }
std::optional<std::string> Ext::DisplayName(const Player& player) {
  return protocol::GetProperty<std::string>(player.properties, DISPLAY_NAME);
}
std::string Ext::ShownName(const Player& player) { return DisplayName(player).value_or(player.nickName); }
int Ext::Team(const Player& player) { return ReadInt(player, TEAM_ID); }
int Ext::Role(const Player& player) { return ReadInt(player, ROLE); }
int Ext::SubNameId(const Player& player) { return ReadInt(player, SUB_NAME); }
int Ext::PointsCount(const Player& player) { return ReadInt(player, POINTS); }
int Ext::Kills(const Player& player) { return ReadInt(player, KILLS); }
int Ext::Deaths(const Player& player) { return ReadInt(player, DEATHS); }
int Ext::SpawnPlace(const Player& player) { return ReadInt(player, PLACE); }
int Ext::EvidenceCount(const Player& player) { return ReadInt(player, EVIDENCE); }
int Ext::Ping(const Player& player) { return ReadInt(player, PING); }
int Ext::ColorId(const Player& player) { return ReadInt(player, COLOR_ID); }
bool Ext::IsDead(const Player& player) { return Read<bool>(player, IS_DEAD, false); }

void Ext::SetId(const Player& player, std::string id) { Set(player, PLAYFAB_ID, std::move(id)); }
void Ext::SetDisplayName(const Player& player, std::string name) { Set(player, DISPLAY_NAME, std::move(name)); }
void Ext::SetTeam(const Player& player, int team) { Set(player, TEAM_ID, std::int32_t{team}); }
void Ext::SetRole(const Player& player, int role) { Set(player, ROLE, std::int32_t{role}); }
void Ext::SetSpawnPlace(const Player& player, int place) { Set(player, PLACE, std::int32_t{place}); }
void Ext::SetEvidenceCount(const Player& player, int count) { Set(player, EVIDENCE, std::int32_t{count}); }
void Ext::SetColorId(const Player& player, int colorId) { Set(player, COLOR_ID, std::int32_t{colorId}); }
void Ext::SetSubName(const Player& player, int subName) { Set(player, SUB_NAME, std::int32_t{subName}); }
void Ext::SetIsDead(const Player& player, bool dead) { Set(player, IS_DEAD, dead); }

void Ext::UpdatePing(const Player& player) {
  const realtime::RealtimeClient* client = CurrentRealtime();
  // The time is this client's own round trip, whichever player is passed. The 0 is never sent,
  // because Set also returns when there is no client.
  Set(player, PING, std::int32_t{client != nullptr ? client->RoundTripTime() : 0});
}

void Ext::ResetScore(const Player& player) {
  Set(player, KILLS, std::int32_t{0});
  Set(player, DEATHS, std::int32_t{0});
  UpdatePing(player);
  Set(player, POINTS, std::int32_t{0});
}

void Ext::Reset(const Player& player) {
  // Place, evidence, colour, sub-name and the dead flag survive a reset, so a caller that needs
  // them cleared must write them itself.
  Set(player, ROLE, std::int32_t{0});
  Set(player, TEAM_ID, std::int32_t{0});
  ResetScore(player);
}

}  // namespace tavro::game
