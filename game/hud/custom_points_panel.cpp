/*
 * Supplies the score, row colour and order that turn the inherited points panel into a list ranked
 * by the mode's points.
 */
#include "game/hud/custom_points_panel.h"

#include "game/match/character_custom_data.h"
#include "game/match/player_network_controller.h"
#include "game/match/player_properties.h"
#include "platform/engine/game_object.h"

namespace tavro::game {

int CustomPointsPanel::GetPoints(PlayerNetworkController& player) const {
  const realtime::Player* owner = player.Owner();
  // A player without an owner scores 0 instead of being an error.
  return owner != nullptr ? PlayerPropertiesExtensions::PointsCount(*owner) : 0;
}

glm::vec4 CustomPointsPanel::RowColor(const PlayerNetworkController& player) const {
  const auto* data = player.gameObject().GetComponent<CharacterCustomData>();
  // The colour in CharacterCustomData wins; an object without that component falls back to the
  // controller's own colour.
  return data != nullptr ? data->playerColor : player.PlayerColor();
}

std::vector<PlayerNetworkController*> CustomPointsPanel::GetSortedPlayers() const { return SortedBy(true); }

CustomPointsPanel& CustomPointsPanel::Create(engine::Device& device, engine::GameObject* parent) {
  return Build<CustomPointsPanel>(device, parent, "customPointsPanel");
}

}  // namespace tavro::game
