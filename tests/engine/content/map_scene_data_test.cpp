/*
 * Checks that a map document is read into scene data and that a faulty one is refused with the
 * exact file, JSON path and reason. ValidMap builds an acceptable document in memory and
 * MapWithSceneEvents extends it; each row of the two fault tables makes one edit to a fresh copy,
 * and the parameterised tests compare the whole message. Documents are written out as text and
 * parsed again, so they take the same route as text from a file. The last tests cover a catalogue
 * of several map files and the maps that ship with the game.
 */
#include "platform/engine/content/map_scene_data.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/engine/content/content_registry.h"
#include "platform/engine/layers.h"
#include "tests/engine/content/temp_content_folder.h"

namespace tavro::engine {
namespace {

using Json = nlohmann::ordered_json;

// Points lie one unit apart along x and all turn 90 degrees about y, so entry 3 of the default
// list is at (3, 1, 0); the reading test relies on that.
Json Points(int count, float y = 1.0f) {
  Json list = Json::array();
  for (int i = 0; i < count; ++i) list.push_back({{"position", {i, y, 0}}, {"rotation", {0, 90, 0}}});
  return list;
}

// The smallest map that passes: one floor, ten points in every placement list.
Json ValidMap() {
  // In nlohmann/json a braced list whose items are all pairs starting with a string becomes an
  // object, and other lists become arrays, so the number of braces matters when editing this. The
  // first geometry box leaves out layer and tag to exercise their defaults, and the second sets
  // both. The weapon box points are left out because that list is optional.
  return {
      {"mapName", "Yard"},
      {"displayName", "Yard"},
      {"type", "BlockBuster"},
      {"preview", "map_yard"},
      {"camera", {{"position", {0, 10, -10}}, {"rotation", {30, 0, 0}}}},
      {"geometry",
       {{{"center", {0, -0.25, 0}}, {"size", {20, 0.5, 20}}},
        {{"center", {0, 1, 5}}, {"size", {1, 2, 1}}, {"layer", "Ladder"}, {"tag", "Ladder"}}}},
      {"spawns",
       {{"randomSpawnPoints", Points(10)},
        {"hungerGamesSpawnPoints", Points(10)},
        {"firstTeamSpawnPoints", Points(10)},
        {"secondTeamSpawnPoints", Points(10)},
        {"evidenceSpawnPoints", Points(3, 0.1f)}}},
      {"eventPoints", {{{"name", "gate"}, {"position", {0, 0, 9}}}}},
  };
}

// ValidMap with a breakable switch that raises a door: a damage object
// starting another object's event.
Json MapWithSceneEvents() {
  Json map = ValidMap();
  // The references form a chain: the switch has eventIndex 0, entry 0 of "events" names the object
  // "door", and the door's toPlay names its clip "open". The fault table edits these by position,
  // so the switch must stay at index 0 and the door at index 1.
  map["eventObjects"] = {
      {{"name", "switch"},
       {"type", "DamageSetActive"},
       {"center", {0, 1, 3}},
       {"size", {0.4, 0.4, 0.4}},
       {"hitPoints", 24},
       {"eventIndex", 0}},
      {{"name", "door"},
       {"type", "Animate"},
       {"center", {0, 1, 6}},
       {"size", {1, 2, 0.2}},
       {"clips", {{{"name", "open"}, {"length", 1}, {"position", {0, 3, 6}}}}},
       {"toPlay", "open"},
       {"returnDelay", 5}},
  };
  map["events"] = {{{"type", "AnimationPlay"}, {"object", "door"}}};
  map["triggers"] = {{{"state", "Damage"}, {"id", 10}, {"center", {4, 1, 4}}, {"size", {2, 2, 2}}}};
  map["props"] = {{{"name", "barrel"}, {"offset", 0.5}}};
  return map;
}

// The name given here is what the expected messages begin with, and it ends up in the file field
// of the result.
MapSceneData Read(const Json& document) { return ReadMapSceneData(ParseContent(document.dump(), "map.json")); }

TEST(MapSceneData, ReadsSceneEventsWithTheirCrossReferences) {
  const SceneEventsData scene = Read(MapWithSceneEvents()).sceneEvents;
  // ASSERT stops the test on a wrong size, so the indexing below cannot run past the end of the
  // list.
  ASSERT_EQ(scene.objects.size(), 2u);
  EXPECT_EQ(scene.objects[0].type, EventObjectType::DamageSetActive);
  EXPECT_EQ(scene.objects[0].hitPoints, 24.0f);
  EXPECT_EQ(scene.objects[1].clips.at(0).position, glm::vec3(0, 3, 6));
  // The door gives no eventIndex, and -1 stands for having none. Zero could not serve, as it is
  // the first entry of the list.
  EXPECT_EQ(scene.objects[1].eventIndex, -1);
  ASSERT_EQ(scene.events.size(), 1u);
  EXPECT_EQ(scene.events[0].object, "door");
  EXPECT_EQ(scene.triggers.at(0).state, TriggerState::Damage);
  EXPECT_EQ(scene.props.at(0).offset, 0.5f);
  // A map without any of the event sections is valid and yields empty lists.
  EXPECT_TRUE(Read(ValidMap()).sceneEvents.objects.empty());
}

TEST(MapSceneData, ReadsEveryPart) {
  const MapSceneData map = Read(ValidMap());
  EXPECT_EQ(map.mapName, "Yard");
  EXPECT_EQ(map.type, MapType::BlockBuster);
  EXPECT_EQ(map.preview, "map_yard");
  EXPECT_EQ(map.camera.eulerAngles, glm::vec3(30, 0, 0));
  ASSERT_EQ(map.geometry.size(), 2u);
  EXPECT_EQ(map.geometry[0].layer, layers::Ground);  // the default layer of geometry
  EXPECT_EQ(map.geometry[0].tag, "Untagged");
  EXPECT_EQ(map.geometry[1].layer, layers::Ladder);
  EXPECT_EQ(map.geometry[1].tag, "Ladder");
  // The four lists of ten go through the same builder, so one of them is checked in detail.
  EXPECT_EQ(map.spawns.firstTeamSpawnPoints.size(), 10u);
  EXPECT_EQ(map.spawns.firstTeamSpawnPoints[3].position, glm::vec3(3, 1, 0));
  EXPECT_EQ(map.spawns.firstTeamSpawnPoints[3].eulerAngles, glm::vec3(0, 90, 0));
  EXPECT_EQ(map.spawns.evidenceSpawnPoints.size(), 3u);
  EXPECT_TRUE(map.spawns.weaponBoxSpawnPoints.empty());  // optional lists
  ASSERT_EQ(map.eventPoints.size(), 1u);
  EXPECT_EQ(map.eventPoints[0].name, "gate");
  EXPECT_EQ(map.file, "map.json");
}

struct MapFault {
  const char* name;
  // Edits a valid document in place. A row should introduce one fault only, or the message could
  // come from another one.
  std::function<void(Json&)> breakIt;
  const char* message;
};

class MapSceneDataFaults : public ::testing::TestWithParam<MapFault> {};

TEST_P(MapSceneDataFaults, GiveTheExactMessage) {
  // Built anew for each row, so edits do not carry over between rows.
  Json document = ValidMap();
  GetParam().breakIt(document);
  try {
    Read(document);
    // Reached only if nothing was thrown. FAIL returns from the test body; it does not throw, so
    // the catch below is not entered.
    FAIL() << "no error";
  } catch (const ContentError& error) {
    EXPECT_STREQ(error.what(), GetParam().message);
  }
}

// Indices in the paths count from zero. The misspelled names are deliberate, and the correct
// members stay in place, so the extra name is the only fault. Points(9) is one short of the
// required ten. The bad_layer row spells out the complete list of layer names, so adding or
// reordering a layer means updating that text.
const MapFault kMapFaults[] = {
    {"type_error", [](Json& m) { m["spawns"]["firstTeamSpawnPoints"][3]["position"][1] = "high"; },
     "map.json: /spawns/firstTeamSpawnPoints/3/position/1: expected number, got string"},
    {"missing_member", [](Json& m) { m.erase("displayName"); }, "map.json: /displayName: missing member"},
    {"unknown_member", [](Json& m) { m["spawns"]["randomSpawnPoint"] = Json::array(); },
     "map.json: /spawns/randomSpawnPoint: unknown member"},
    {"unknown_member_in_point",
     [](Json& m) {
       // Shows that unknown members are also looked for inside the items of a list, not just at
       // the upper levels.
       m["spawns"]["randomSpawnPoints"][0]["rotaton"] = {0, 0, 0};
     },
     "map.json: /spawns/randomSpawnPoints/0/rotaton: unknown member"},
    {"short_spawn_list", [](Json& m) { m["spawns"]["secondTeamSpawnPoints"] = Points(9); },
     "map.json: /spawns/secondTeamSpawnPoints: must hold at least 10 items, got 9"},
    {"missing_spawn_list", [](Json& m) { m["spawns"].erase("hungerGamesSpawnPoints"); },
     "map.json: /spawns/hungerGamesSpawnPoints: missing member"},
    {"bad_map_type", [](Json& m) { m["type"] = "Huge"; },
     "map.json: /type: unknown name \"Huge\" (expected one of: Standard, BlockBuster)"},
    {"bad_layer", [](Json& m) { m["geometry"][0]["layer"] = "Floor"; },
     "map.json: /geometry/0/layer: unknown name \"Floor\" (expected one of: Default, TransparentFX, "
     "IgnoreRaycast, Water, UI, Ground, Player, RemotePlayer, Ladder, Trigger, Prop, Pickup, EventObject)"},
    {"flat_box", [](Json& m) { m["geometry"][1]["size"][1] = 0; },
     "map.json: /geometry/1/size: every side must be greater than 0"},
    {"no_geometry", [](Json& m) { m["geometry"] = Json::array(); },
     "map.json: /geometry: must hold at least 1 item, got 0"},
    {"short_camera_position",
     [](Json& m) {
       m["camera"]["position"] = {0, 10};
     },
     "map.json: /camera/position: expected 3 numbers, got 2"},
    {"empty_map_name", [](Json& m) { m["mapName"] = ""; }, "map.json: /mapName: must not be empty"},
    {"duplicate_event_point",
     [](Json& m) {
       // The new point differs in position but repeats the name, so the name alone decides what
       // counts as a duplicate. It lands at index 1, behind the existing gate.
       m["eventPoints"].push_back({{"name", "gate"}, {"position", {1, 0, 9}}});
     },
     "map.json: /eventPoints/1/name: duplicate event point name \"gate\""},
};

struct SceneEventFault {
  const char* name;
  std::function<void(Json&)> edit;
  const char* message;
};

class SceneEventFaults : public ::testing::TestWithParam<SceneEventFault> {};

TEST_P(SceneEventFaults, NameFileJsonPathAndReason) {
  // Starts from the map with events, as these rows edit members that ValidMap does not have. That
  // is why they have a table and a suite of their own.
  Json map = MapWithSceneEvents();
  GetParam().edit(map);
  try {
    Read(map);
    FAIL() << "no error";
  } catch (const ContentError& error) {
    EXPECT_STREQ(error.what(), GetParam().message);
  }
}

// "events" holds one entry, so index 0 is valid and 1 is already past the end. Renaming the door
// to "switch" also leaves the event pointing at a missing "door"; the duplicate is what gets
// reported, so object names are checked before the references to them. The event that plays an
// object's animation is refused for the switch because it has no toPlay.
const SceneEventFault kSceneEventFaults[] = {
    {"event_names_unknown_object", [](Json& m) { m["events"][0]["object"] = "gate"; },
     "map.json: /events/0/object: no event object \"gate\""},
    {"event_index_past_the_list", [](Json& m) { m["eventObjects"][0]["eventIndex"] = 1; },
     "map.json: /eventObjects/0/eventIndex: no entry 1 in \"events\" (1 entries)"},
    {"damage_object_without_event", [](Json& m) { m["eventObjects"][0].erase("eventIndex"); },
     "map.json: /eventObjects/0: a damage object needs \"eventIndex\", the event it starts when broken"},
    {"damage_object_without_hit_points", [](Json& m) { m["eventObjects"][0].erase("hitPoints"); },
     "map.json: /eventObjects/0/hitPoints: missing member"},
    {"unknown_clip", [](Json& m) { m["eventObjects"][1]["toPlay"] = "swing"; },
     "map.json: /eventObjects/1/toPlay: no clip \"swing\" in this object's clips"},
    {"move_without_end_point", [](Json& m) { m["eventObjects"][1]["type"] = "Move"; },
     "map.json: /eventObjects/1: a Move object needs \"endPoint\""},
    {"play_event_on_object_without_clip", [](Json& m) { m["events"][0]["object"] = "switch"; },
     "map.json: /events/0/object: event object \"switch\" has no \"toPlay\" clip to play"},
    {"duplicate_object_name", [](Json& m) { m["eventObjects"][1]["name"] = "switch"; },
     "map.json: /eventObjects/1/name: duplicate event object name \"switch\""},
    {"unknown_trigger_state", [](Json& m) { m["triggers"][0]["state"] = "Lava"; },
     "map.json: /triggers/0/state: unknown name \"Lava\" (expected one of: CallHelicopter, StartHelicopter, "
     "CallPhotonEvent, Damage, ActiveDeathrunEnd, TrapActivation, PickUpWeapon, Catcher, Transform)"},
};

// Both suites can use the prefix Table because the fixture class is part of the full test name.
// The row's name forms the last part and so has to be unique within its own table.
INSTANTIATE_TEST_SUITE_P(Table, SceneEventFaults, ::testing::ValuesIn(kSceneEventFaults),
                         [](const auto& test) { return std::string(test.param.name); });

INSTANTIATE_TEST_SUITE_P(Table, MapSceneDataFaults, ::testing::ValuesIn(kMapFaults),
                         [](const auto& test) { return std::string(test.param.name); });

using MapCatalogueFiles = TempContentFolder;

TEST_F(MapCatalogueFiles, RejectsASceneNameUsedTwice) {
  // Both files are valid alone and differ only in file name; the clash appears when the catalogue
  // puts them together.
  Write("maps/A.json", ValidMap().dump());
  Write("maps/B.json", ValidMap().dump());
  try {
    LoadMapCatalogue(root_ / "maps");
    FAIL() << "no error";
  } catch (const ContentError& error) {
    // The error falls on B.json because A.json is read first, and the reason points back to the
    // earlier file. The three parts are checked through their accessors because the root folder is
    // not known in advance.
    EXPECT_EQ(error.file(), (root_ / "maps/B.json").string());
    EXPECT_EQ(error.path(), "/mapName");
    EXPECT_EQ(error.reason(), "duplicate map name \"Yard\" (also in " + (root_ / "maps/A.json").string() + ")");
  }
}

TEST(ShippedMaps, LoadAndHoldWhatTheirModesNeed) {
  const char* source = std::getenv("TAVRO_SOURCE_DIR");
  // The test needs this environment variable to find the content folder and fails without it.
  ASSERT_NE(source, nullptr);
  const LoadedContent content = LoadAllContent(std::filesystem::path(source) / "content");
  const auto& catalogue = content.Get<MapCatalogue>();
  // The count is exact, so shipping another map means changing both this number and the list of
  // names below.
  ASSERT_EQ(catalogue.Maps().size(), 5u);
  for (const char* name : {"House", "Arena", "Forest", "Plaza", "Quarry"}) {
    // Ends the test if a map is absent, which lets the checks below dereference the result of
    // Find.
    ASSERT_NE(catalogue.Find(name), nullptr) << name;
  }
  // Murder places up to twice its evidence count at distinct points.
  EXPECT_GE(catalogue.Find("House")->spawns.evidenceSpawnPoints.size(), 25u);
  EXPECT_GE(catalogue.Find("Forest")->spawns.weaponBoxSpawnPoints.size(), 12u);
}

}  // namespace
}  // namespace tavro::engine
