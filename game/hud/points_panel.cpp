/*
 * Draws a short ranking of the match's characters as rows of a HUD panel. A redraw fetches the
 * sorted players, hides the rows it already has, then shows and refills as many as maxCount
 * allows, so rows are reused instead of destroyed. Order, value and colour come from virtual
 * methods, so a derived panel can change them and keep the redraw as it is.
 */
#include "game/hud/points_panel.h"

#include <algorithm>

#include "game/hud/points_element.h"
#include "game/match/game_controller.h"
#include "game/match/player_network_controller.h"
#include "game/match/player_properties.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"

namespace tavro::game {
namespace {

// A character without an owner counts as 0, so it ranks with the scoreless ones instead of
// breaking the sort.
int Score(const PlayerNetworkController& player, bool usePoints) {
  const realtime::Player* owner = player.Owner();
  if (owner == nullptr) return 0;
  return usePoints ? PlayerPropertiesExtensions::PointsCount(*owner) : PlayerPropertiesExtensions::Kills(*owner);
}

}  // namespace

void PointsPanel::UpdatePoints() {
  // The handle lets the delayed call notice that the panel is gone.
  engine::Handle<PointsPanel> self(this);
  device().Delay(kRedrawDelaySeconds, [self] {
    if (self) self->RedrawList();
  });
}

void PointsPanel::RedrawList() {
  const auto players = GetSortedPlayers();
  DisablePoints();
  // A negative maxCount is raised to 0 before the cast, which would otherwise turn -1 into a huge
  // count. Five players with maxCount 3 give three rows, two players give two.
  const std::size_t shown = std::min(players.size(), static_cast<std::size_t>(std::max(maxCount, 0)));
  for (std::size_t i = 0; i < shown; ++i) {
    if (i >= points.size()) points.emplace_back(&PointsElement::Create(device(), root.Get()));
    // A row destroyed since the last redraw is replaced in its own slot, so index i stays rank i.
    if (!points[i]) points[i] = &PointsElement::Create(device(), root.Get());
    PlayerNetworkController& player = *players[i];
    PointsElement& row = *points[i];
    row.gameObject().SetActive(true);
    const glm::vec4 color = RowColor(player);
    row.Init(GetPoints(player), color, player.IsMine() ? color : defaultPointsBack);
  }
}

void PointsPanel::DisablePoints() {
  for (const auto& row : points) {
    if (row) row->gameObject().SetActive(false);
  }
}

int PointsPanel::GetPoints(PlayerNetworkController& player) const { return Score(player, false); }

glm::vec4 PointsPanel::RowColor(const PlayerNetworkController& player) const { return player.PlayerColor(); }

std::vector<PlayerNetworkController*> PointsPanel::GetSortedPlayers() const { return SortedBy(false); }

std::vector<PlayerNetworkController*> PointsPanel::SortedBy(bool usePoints) const {
  const auto* controller = GameController::Instance();
  if (controller == nullptr) return {};
  // A copy: the controller's own list keeps its order of arrival, which
  // spectating and the division read.
  auto players = controller->Players();
  // Players with equal scores have no fixed order among themselves, since std::sort is not stable.
  std::sort(players.begin(), players.end(),
            [usePoints](const auto* a, const auto* b) { return Score(*a, usePoints) > Score(*b, usePoints); });
  return players;
}

PointsPanel& PointsPanel::Create(engine::Device& device, engine::GameObject* parent) {
  return Build<PointsPanel>(device, parent, "pointsPanel");
}

}  // namespace tavro::game
