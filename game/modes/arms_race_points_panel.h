#pragma once

#include "game/hud/points_panel.h"

namespace tavro::game {

// The arms race's leading players: ranked by kills like the plain list, each
// row on the palette colour the mode gave its player.
class ArmsRacePointsPanel : public PointsPanel {
 public:
  [[nodiscard]] glm::vec4 RowColor(const PlayerNetworkController& player) const override;

  static ArmsRacePointsPanel& Create(engine::Device& device, engine::GameObject* parent);
};

}  // namespace tavro::game
