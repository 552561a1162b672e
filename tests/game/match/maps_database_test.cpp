/*
 * Checks how MapsDatabase resolves a map name and how it is built from a catalogue. GetMap
 * searches the playable maps, then the coming-soon ones, and falls back to the first playable map.
 * FromNames copies type and preview from the catalogue's scene of that name.
 */
#include "game/match/maps_database.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace tavro::game {
namespace {

Map Named(const std::string& name, MapType type = MapType::Standard) { return Map{name, type, name + "_preview"}; }

struct GetMapCase {
  const char* asked;
  const char* found;
};

class GetMap : public testing::TestWithParam<GetMapCase> {};

TEST_P(GetMap, FallsBackToComingSoonThenToTheFirstPlayableMap) {
  // House stands twice in the playable list and Arena in both lists, each time with BlockBuster
  // second, so the type reveals which entry was picked. "Nowhere" is in neither list and yields
  // House, the first playable map.
  const MapsDatabase database{{Named("House"), Named("Arena"), Named("House", MapType::BlockBuster)},
                              {Named("Tower"), Named("Arena", MapType::BlockBuster)}};
  const Map& map = database.GetMap(GetParam().asked);
  EXPECT_EQ(map.mapName, GetParam().found);
  EXPECT_EQ(map.type, MapType::Standard);  // the first match, and playable maps before coming soon
}

INSTANTIATE_TEST_SUITE_P(Table, GetMap,
                         testing::Values(GetMapCase{"Arena", "Arena"}, GetMapCase{"House", "House"},
                                         GetMapCase{"Tower", "Tower"}, GetMapCase{"Nowhere", "House"},
                                         GetMapCase{"", "House"}));

TEST(MapsDatabase, WithoutPlayableMapsAnUnknownNameIsAnError) {
  // Tower is still found among the coming-soon maps; House matches nothing, and with no playable
  // map to fall back on GetMap throws.
  const MapsDatabase database{{}, {Named("Tower")}};
  EXPECT_EQ(database.GetMap("Tower").mapName, "Tower");
  EXPECT_THROW(database.GetMap("House"), std::out_of_range);
}

TEST(MapsDatabase, FromNamesTakesTheScenesOfTheCatalogue) {
  engine::MapCatalogue catalogue;
  auto forest = std::make_shared<engine::MapSceneData>();
  forest->mapName = "Forest";
  forest->type = engine::MapType::BlockBuster;
  forest->preview = "map_forest";
  catalogue.Add(forest);

  const MapsDatabase database = MapsDatabase::FromNames({"Forest"}, {}, catalogue);
  ASSERT_EQ(database.maps.size(), 1u);
  EXPECT_EQ(database.maps[0].mapPreview, "map_forest");
  EXPECT_EQ(database.maps[0].Type(), "BlockBuster");
  // Names in the coming-soon list must exist in the catalogue too.
  EXPECT_THROW(MapsDatabase::FromNames({"Forest"}, {"Lake"}, catalogue), std::out_of_range);
}

}  // namespace
}  // namespace tavro::game
