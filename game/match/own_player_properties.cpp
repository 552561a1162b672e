/*
 * Reads the local player's properties from the values written here and not yet announced, then
 * from the client's copy, with 0 for a missing key or client.
 */
#include "game/match/own_player_properties.h"

#include <cstdint>

#include "game/match/player_properties.h"
#include "game/match/realtime_access.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {

using Props = PlayerPropertiesExtensions;

int OwnPlayerProperties::Int(std::string_view key) const {
  if (const auto* pending = protocol::FindProperty(pending_, key)) {
    if (const auto* value = std::get_if<std::int32_t>(pending)) return *value;
  }
  const auto* client = RealtimeOf(*device_);
  if (client == nullptr) return 0;
  return protocol::GetProperty<std::int32_t>(client->LocalPlayer().properties, key).value_or(0);
}

void OwnPlayerProperties::Write(std::string_view key, protocol::PropertyValue value) {
  auto* client = RealtimeOf(*device_);
  if (client == nullptr) return;
  pending_[std::string(key)] = value;
  Props::Set(client->LocalPlayer(), key, std::move(value));
}

void OwnPlayerProperties::Settle(const protocol::PropertyTable& changed) {
  for (const auto& [key, value] : changed) {
    // Only an equal value settles a write: after writing 1 and then 2, the announcement of 1
    // leaves 2 pending, so reads do not jump back to 1.
    const auto it = pending_.find(key);
    if (it != pending_.end() && it->second == value) pending_.erase(it);
  }
}

int OwnPlayerProperties::Team() const { return Int(Props::TEAM_ID); }
int OwnPlayerProperties::Role() const { return Int(Props::ROLE); }
int OwnPlayerProperties::Place() const { return Int(Props::PLACE); }

// Looks only at the client's copy, not at pending_; without a client the answer is false.
bool OwnPlayerProperties::IsDead() const {
  const auto* client = RealtimeOf(*device_);
  return client != nullptr && Props::IsDead(client->LocalPlayer());
}

}  // namespace tavro::game
