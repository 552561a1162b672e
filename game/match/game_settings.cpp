/*
 * Answers bounds-checked lookups into one mode's teams and roles. RoleAt and LastRoleIndex both go
 * through TeamAt, so an unknown team id ends as null or -1, never as an out-of-range access.
 */
#include "game/match/game_settings.h"

namespace tavro::game {

std::string GameSettings::GameName() const { return std::string(EnumName(data_.gameType)); }

const Teams* GameSettings::TeamAt(int teamId) const {
  if (teamId < 0 || teamId >= static_cast<int>(data_.teams.size())) return nullptr;
  return &data_.teams[static_cast<size_t>(teamId)];
}

const Role* GameSettings::RoleAt(int teamId, int roleIndex) const {
  const auto* team = TeamAt(teamId);
  if (team == nullptr || roleIndex < 0 || roleIndex >= static_cast<int>(team->roles.size())) {
    return nullptr;
  }
  return &team->roles[static_cast<size_t>(roleIndex)];
}

int GameSettings::LastRoleIndex(int teamId) const {
  const auto* team = TeamAt(teamId);
  if (team == nullptr) return -1;
  // The cast precedes the subtraction: three roles give 2, an empty list gives -1 rather than a
  // wrapped size.
  return static_cast<int>(team->roles.size()) - 1;
}

}  // namespace tavro::game
