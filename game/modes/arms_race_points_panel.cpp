/*
 * Supplies the arms race points list with its row colours and a factory that builds it under a
 * parent.
 */
#include "game/modes/arms_race_points_panel.h"

#include "game/match/character_custom_data.h"
#include "game/match/player_network_controller.h"
#include "platform/engine/game_object.h"

namespace tavro::game {

// The character's custom data decides the colour; without that component the player's own colour
// is used.
glm::vec4 ArmsRacePointsPanel::RowColor(const PlayerNetworkController& player) const {
  const auto* data = player.gameObject().GetComponent<CharacterCustomData>();
  return data != nullptr ? data->playerColor : player.PlayerColor();
}

ArmsRacePointsPanel& ArmsRacePointsPanel::Create(engine::Device& device, engine::GameObject* parent) {
  return Build<ArmsRacePointsPanel>(device, parent, "pointsPanel");
}

}  // namespace tavro::game
