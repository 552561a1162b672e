#pragma once

#include <vector>

#include "game/hud/points_panel.h"

namespace tavro::game {

// The leading players list ranked by the mode's "Points" instead of kills.
class CustomPointsPanel : public PointsPanel {
 public:
  [[nodiscard]] int GetPoints(PlayerNetworkController& player) const override;
  // The colour the mode gave the player (its palette colour in deathmatch).
  [[nodiscard]] glm::vec4 RowColor(const PlayerNetworkController& player) const override;
  [[nodiscard]] std::vector<PlayerNetworkController*> GetSortedPlayers() const override;

  static CustomPointsPanel& Create(engine::Device& device, engine::GameObject* parent);
};

}  // namespace tavro::game
