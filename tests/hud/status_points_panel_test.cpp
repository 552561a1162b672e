/*
 * Builds two score panels on one device of a running match and checks which players they list, in
 * what order and on which background. The scores are chosen so that ranking by kills and ranking
 * by points give different leaders. Both panels redraw after a delay, so the test looks just
 * before and just after it.
 */
#include <gtest/gtest.h>

#include "game/hud/custom_points_panel.h"
#include "game/hud/points_element.h"
#include "game/match/game_controller.h"
#include "game/match/player_network_controller.h"
#include "game/match/player_properties.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/image.h"
#include "tests/match/match_fixture.h"

namespace tavro::game::testing {
namespace {

using Props = PlayerPropertiesExtensions;

struct Row {
  int count;
  bool ownColour;
};

// The active rows of a list, top first; ownColour: the score sits on the
// player's own colour rather than the default one.
std::vector<Row> Rows(const PointsPanel& panel) {
  std::vector<Row> rows;
  for (const auto& element : panel.points) {
    // Hidden elements stay in the panel's list, so they have to be skipped to get the rows on
    // screen.
    if (!element->gameObject().activeSelf()) continue;
    rows.push_back({element->Count(), element->pointsBackground->color() != panel.defaultPointsBack});
  }
  return rows;
}

TEST(PointsPanels, ShowTheLeadersByKillsOrPointsAndLeaveTheMatchOrderAlone) {
  MatchFixture match;
  match.Gather("R1", Room("DeathMatch", "Arena"), {"A", "B", "C"});
  match.RunFor(2);
  match.On("A", [&] {
    // By kills the order is A 5, C 3, B 1; by points it is B 9, C 4, A 0. With room for two rows,
    // each panel drops a different player.
    for (const auto& [name, kills, points] : {std::tuple{"A", 5, 0}, {"B", 1, 9}, {"C", 3, 4}}) {
      const realtime::Player& player = *match.client("A").GetPlayer(match.actor(name));
      Props::Set(player, Props::KILLS, kills);
      Props::Set(player, Props::POINTS, points);
    }
  });
  match.RunFor(0.5);

  PointsPanel* kills = nullptr;
  CustomPointsPanel* points = nullptr;
  std::vector<PlayerNetworkController*> order;
  match.On("A", [&] {
    kills = &PointsPanel::Create(match.device("A"), nullptr);
    points = &CustomPointsPanel::Create(match.device("A"), nullptr);
    kills->maxCount = points->maxCount = 2;
    // A copy taken before the redraw, to show at the end that ranking did not sort the match's own
    // list.
    order = match.controller("A")->Players();
    kills->UpdatePoints();
    points->UpdatePoints();
  });
  // 0.9 and then 0.2 bring the total to 1.1, just past the one-second delay.
  match.RunFor(0.9);
  EXPECT_TRUE(Rows(*kills).empty()) << "the redraw waits a second for the scores to arrive";
  match.RunFor(0.2);

  const auto byKills = Rows(*kills);
  ASSERT_EQ(byKills.size(), 2u);
  EXPECT_EQ(byKills[0].count, 5);
  EXPECT_TRUE(byKills[0].ownColour) << "the local player's score";
  EXPECT_EQ(byKills[1].count, 3);
  EXPECT_FALSE(byKills[1].ownColour);

  const auto byPoints = Rows(*points);
  ASSERT_EQ(byPoints.size(), 2u);
  EXPECT_EQ(byPoints[0].count, 9);
  EXPECT_EQ(byPoints[1].count, 4);
  match.On("A", [&] { EXPECT_EQ(match.controller("A")->Players(), order); });
}

}  // namespace
}  // namespace tavro::game::testing
