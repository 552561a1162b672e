#include <gtest/gtest.h>

#include "bot_match.h"
#include "game/bots/nav_grid.h"
#include "game/bots/navigator.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/physics/device_physics.h"
#include "platform/engine/physics/physics_world.h"

namespace tavro::game::testing {
namespace {

// House: three rooms a side, split by walls at x = ±5 (doors at z -4..-2)
// and at z = 0 (1 m doors at x -11..-10 and 9..10, open in the middle).
class HouseNavigation : public ::testing::Test {
 protected:
  HouseNavigation() : house("House", {"A", "B"}) {
    bot = &house.MakeBot("A", 1.0f, false);
    // B waits in a corner out of everybody's way.
    house.Place("B", {-14.0f, 0.0f, 11.0f});
    house.match.RunFor(0.5);
  }

  const NavGrid& Grid() {
    EXPECT_NE(bot->Grid(), nullptr) << "the bot builds its grid when the match scene is there";
    return *bot->Grid();
  }

  // Sends A's legs to the goal; the game time it took to get within a metre, or none.
  std::optional<double> WalkTo(const glm::vec3& goal, double limit) {
    const double start = house.match.Now();
    bot->Legs().GoTo(goal);
    if (!house.match.RunUntil([&] { return glm::distance(house.Where("A"), goal) < 1.0f; }, limit)) {
      return std::nullopt;
    }
    return house.match.Now() - start;
  }

  BotMatch house;
  Bot* bot = nullptr;
};

TEST_F(HouseNavigation, TheGridHasFloorInRoomsAndDoorwaysAndNoneInWalls) {
  struct Case {
    const char* what;
    glm::vec3 point;
    bool walkable;
  };
  const Case cases[] = {
      {"middle of the south room", {0.0f, 0.0f, -6.0f}, true},
      {"middle of the west room", {-10.0f, 0.0f, -6.0f}, true},
      {"the 1 m door between the west rooms", {-10.5f, 0.0f, 0.0f}, true},
      {"the wide door of the east wall", {5.0f, 0.0f, -3.0f}, true},
      {"inside the west wall", {-5.0f, 0.0f, -8.0f}, false},
      {"inside the wall between the west rooms", {-12.5f, 0.0f, 0.0f}, false},
      {"inside the outer wall", {15.25f, 0.0f, 3.0f}, false},
      {"under the low crate", {-11.0f, 0.0f, -8.0f}, false},
  };
  const NavGrid& grid = Grid();
  for (const Case& c : cases) {
    const auto cell = grid.CellAt(c.point);
    ASSERT_TRUE(cell.has_value()) << c.what;
    const bool onFloor = grid.Walkable(*cell) && std::abs(grid.Centre(*cell).y) < 0.1f;
    EXPECT_EQ(onFloor, c.walkable) << c.what;
  }
  EXPECT_FALSE(grid.CellAt({40.0f, 0.0f, 0.0f}).has_value());
}

TEST_F(HouseNavigation, APathBetweenFarRoomsGoesThroughDoorsNotWalls) {
  const glm::vec3 from(-13.0f, 0.0f, -10.0f);
  const glm::vec3 to(12.0f, 0.0f, 8.0f);
  const auto path = Grid().FindPath(from, to);
  ASSERT_TRUE(path.has_value());
  ASSERT_FALSE(path->empty());
  EXPECT_LT(glm::distance(path->back(), to), 1.0f);
  // Every leg of the walk is clear at knee height.
  const engine::PhysicsWorld& physics = engine::DevicePhysics::Of(house.match.device("A")).world();
  glm::vec3 previous = from;
  float length = 0.0f;
  for (const glm::vec3& point : *path) {
    const glm::vec3 knee(0.0f, 0.5f, 0.0f);
    EXPECT_FALSE(physics.Linecast(previous + knee, point + knee, NavGrid::kSolidMask).has_value())
        << "leg to " << point.x << ", " << point.z;
    length += glm::distance(previous, point);
    previous = point;
  }
  EXPECT_GT(length, glm::distance(from, to) + 1.0f) << "the walls make the way longer than the straight line";
}

TEST_F(HouseNavigation, ABotWalksAcrossTheHouseToAFarRoom) {
  house.Place("A", {-13.0f, 0.0f, -10.0f}, 90.0f);
  house.match.RunFor(0.3);
  const std::optional<double> took = WalkTo({12.0f, 0.0f, 8.0f}, 25.0);
  ASSERT_TRUE(took.has_value()) << "stopped at " << house.Where("A").x << ", " << house.Where("A").z;
  EXPECT_LT(*took, 15.0);
}

TEST_F(HouseNavigation, ABotGetsOutOfACornerAndAroundAWallTheGridDoesNotKnow) {
  // A wall put up after the grid was built, square across the straight way.
  engine::Device& device = house.match.device("A");
  house.match.On("A", [&] {
    engine::GameObject& wall = device.CreateObject("SurpriseWall");
    wall.transform().SetPosition({0.0f, 1.5f, -4.0f});
    wall.SetLayer(engine::layers::Ground);
    wall.AddComponent<engine::BoxCollider>().SetSize({5.0f, 3.0f, 0.3f});
  });
  // Facing into the corner of the south room.
  house.Place("A", {-4.6f, 0.0f, -11.6f}, 225.0f);
  house.match.RunFor(0.3);
  const std::optional<double> took = WalkTo({0.0f, 0.0f, 2.0f}, 30.0);
  ASSERT_TRUE(took.has_value()) << "stopped at " << house.Where("A").x << ", " << house.Where("A").z;
  EXPECT_FALSE(bot->Legs().Failed());
}

}  // namespace
}  // namespace tavro::game::testing
