/*
 * Checks how match content is read and validated: mode records, main settings, and a whole content
 * folder whose files refer to each other. Most tests start from a small valid JSON value, break
 * one thing in a copy, and compare the resulting ContentError, so a failure points at a single
 * rule. The last two tests use the shipped content instead, to confirm that it meets what the game
 * and the other match tests expect of it.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/match/main_settings.h"
#include "game/match/mode_content.h"
#include "match_fixture.h"
#include "platform/engine/content/content_reader.h"
#include "platform/engine/layers.h"

namespace tavro::game::testing {
namespace {

// A small valid record; cases below break one thing in it.
nlohmann::json ValidMode() {
  // The record keeps the rules the cases below break: each role's teamId equals its team's index
  // (0, then 1), role names are unique, each team has a role, and the countdown is above 0.
  // Members with defaults are left out on purpose, as the defaults test relies on their absence.
  return nlohmann::json::parse(R"({
    "gameType": "Murder",
    "mapsDatabase": {"maps": ["House"]},
    "teams": [
      {"teamName": "Spectators", "teamColor": [1, 1, 1, 1],
       "roles": [{"name": "Spectator", "teamId": 0, "health": 100, "whenCanControl": "BeforeStartRound",
                  "whatDoAfterDie": "ShowDie", "spawnPointType": "None"}]},
      {"teamName": "Innocents", "teamColor": [0, 0, 1, 1],
       "roles": [{"name": "Detective", "teamId": 1, "health": 100, "whenCanControl": "BeforeStartRound",
                  "whatDoAfterDie": "ShowDie", "spawnPointType": "All", "weapons": ["Magnum"], "weaponsId": [9]},
                 {"name": "Bystander", "teamId": 1, "health": 100, "whenCanControl": "BeforeStartRound",
                  "whatDoAfterDie": "ShowDie", "spawnPointType": "All"}]}
    ],
    "haveBeforeRoundTime": true, "timeBeforeRound": 10, "roundTime": 300
  })");
}

// The value is turned back into text so that it passes through the same parser as a content file.
// The name given here is what error messages start with.
GameSettingsData Read(const nlohmann::json& json) {
  return ReadGameSettings(engine::ParseContent(json.dump(), "modes/Test.json"));
}

TEST(ModeContent, ReadsARecordWithItsDefaults) {
  const GameSettingsData mode = Read(ValidMode());
  EXPECT_EQ(mode.gameType, GameType::Murder);
  // From here to howSpawnPlayers the values are the reader's defaults, as ValidMode sets none of
  // these members.
  EXPECT_EQ(mode.roundsCount, 1);
  EXPECT_EQ(mode.playersToStartRound, 2);
  EXPECT_TRUE(mode.enableCustomization);
  EXPECT_TRUE(mode.enableWeapons);
  EXPECT_EQ(mode.howSpawnPlayers, HowSpawnPlayers::SpawnThenDivide);
  ASSERT_EQ(mode.teams.size(), 2u);
  EXPECT_EQ(mode.teams[1].roles[0].weapons, std::vector<std::string>{"Magnum"});
  // The Bystander role lists no weapons; a missing list reads as empty and is not an error.
  EXPECT_TRUE(mode.teams[1].roles[1].weaponsId.empty());
}

TEST(ModeContent, BrokenRecordsNameTheMemberAndTheFault) {
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> breakIt;
    const char* message;
  };
  // Messages are compared whole, including the JSON pointer to the member, so rewording one in the
  // reader means updating it here. Limits follow from the record: with two teams the highest valid
  // index is 1, which is why 2 is refused both as the team to join and as the timeout winner.
  const std::vector<Case> cases = {
      {"role in the wrong team", [](auto& j) { j["teams"][1]["roles"][0]["teamId"] = 2; },
       "modes/Test.json: /teams/1/roles/0/teamId: must equal the index of its team (1)"},
      {"role name twice", [](auto& j) { j["teams"][1]["roles"][1]["name"] = "Detective"; },
       "modes/Test.json: /teams/1/roles/1/name: role name \"Detective\" is used twice in this mode"},
      {"team without roles", [](auto& j) { j["teams"][1]["roles"] = nlohmann::json::array(); },
       "modes/Test.json: /teams/1/roles: must hold at least 1 item, got 0"},
      {"misspelt member", [](auto& j) { j["roundTme"] = 5; }, "modes/Test.json: /roundTme: unknown member"},
      {"unknown enumerator", [](auto& j) { j["howSpawnPlayers"] = "Later"; },
       "modes/Test.json: /howSpawnPlayers: unknown name \"Later\" (expected one of: SpawnThenDivide, "
       "SpawnAndDivide, DontDivide)"},
      {"before-round phase without a countdown", [](auto& j) { j["timeBeforeRound"] = 0; },
       "modes/Test.json: /timeBeforeRound: must be above 0 when haveBeforeRoundTime is set"},
      {"join team past the teams", [](auto& j) { j["teamToJoinId"] = 2; },
       "modes/Test.json: /teamToJoinId: must be between 0 and 1, got 2"},
      {"timeout winner past the teams", [](auto& j) { j["teamWinerIdWhenTimeEnded"] = 2; },
       "modes/Test.json: /teamWinerIdWhenTimeEnded: names team 2, but the mode has 2 teams"},
      {"role without health", [](auto& j) { j["teams"][0]["roles"][0].erase("health"); },
       "modes/Test.json: /teams/0/roles/0/health: missing member"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh record, so faults do not add up from one case to the next.
    nlohmann::json json = ValidMode();
    c.breakIt(json);
    try {
      Read(json);
      // Reached only when the reader accepted the broken record. An exception of another type is
      // not caught below and fails the test as well.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const engine::ContentError& error) {
      EXPECT_EQ(std::string(error.what()), c.message) << c.what;
    }
  }
}

// A bare member without enclosing braces, so it can be spliced into larger objects: the folder
// test appends it after other members, and the camera test wraps it in braces to parse it alone.
// The adjacent literals join into one string.
constexpr const char* kCamerasMember =
    R"("cameras": {"shakeStrength": [1, 1, 0], "bobExaggeration": 5, "multiplier": [1, 1, 1],)"
    R"( "swayCurve": [{"time": 0, "value": 0, "outTangent": 2}, {"time": 1, "value": 1}]})";

TEST(ModeContent, PlayableModeWithoutARecordStopsTheLoad) {
  const auto dir = std::filesystem::temp_directory_path() / "tavro_match_content_test";
  // Clears what an interrupted earlier run may have left, since a stray record in the folder could
  // change the outcome.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "modes");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the loader opens it. A named stream would still be open at that point.
  std::ofstream(dir / "modes" / "Murder.json") << ValidMode().dump();
  std::ofstream(dir / "main_settings.json")
      << R"({"player": "Player", "gameModes": ["Murder", "TTT"], "bulletsLayer": ["RemotePlayer"], "votingTime": 30,)"
      << kCamerasMember << "}";
  try {
    LoadMatchContent(dir);
    ADD_FAILURE() << "accepted";
  } catch (const engine::ContentError& error) {
    // Only Murder.json exists, so entry 0 is satisfied and the fault is reported at entry 1, TTT.
    EXPECT_EQ(error.path(), "/gameModes/1");
    EXPECT_EQ(error.reason(), "no mode record for TTT in " + (dir / "modes").string());
  }
  // Opening the file again replaces its contents. With TTT gone from the list, the load gets past
  // the first fault and reaches the map check.
  std::ofstream(dir / "main_settings.json")
      << R"({"player": "Player", "gameModes": ["Murder"], "bulletsLayer": ["RemotePlayer", "Ground"], "votingTime": 30,)"
      << kCamerasMember << "}";
  try {
    LoadMatchContent(dir, {"Arena"});  // House is not a known map
    ADD_FAILURE() << "accepted a map that does not exist";
  } catch (const engine::ContentError& error) {
    EXPECT_EQ(error.path(), "/mapsDatabase/maps/0");
    EXPECT_EQ(error.reason(), "no map named \"House\"");
  }
  // The same files load once House is a known map, which shows that the map name was the only
  // thing wrong in the step before.
  EXPECT_EQ(LoadMatchContent(dir, {"House"}).modes.size(), 1u);
  std::filesystem::remove_all(dir);
}

// The camera tunables are checked at load, each fault named by its member.
TEST(ModeContent, BrokenCameraSettingsNameTheMemberAndTheFault) {
  // Only the inner object is kept, so the cases can address camera members directly while the
  // expected pointers still begin with /cameras.
  const nlohmann::json valid = nlohmann::json::parse(std::string("{") + kCamerasMember + "}")["cameras"];
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> breakIt;
    const char* message;
  };
  // Key times must rise strictly: the curve has keys at 0 and 1, and moving the second to 0 makes
  // them equal, which is already refused. For shake, one negative component is enough to reject
  // the whole vector.
  const std::vector<Case> cases = {
      {"negative shake",
       [](auto& j) {
         j["shakeStrength"] = {1, -1, 0};
       },
       "main_settings.json: /cameras/shakeStrength: must not have a negative component"},
      {"negative bob", [](auto& j) { j["bobExaggeration"] = -2; },
       "main_settings.json: /cameras/bobExaggeration: must not be negative"},
      {"no curve keys", [](auto& j) { j["swayCurve"] = nlohmann::json::array(); },
       "main_settings.json: /cameras/swayCurve: must hold at least 1 item, got 0"},
      {"keys out of order", [](auto& j) { j["swayCurve"][1]["time"] = 0; },
       "main_settings.json: /cameras/swayCurve/1/time: must be later than the key before it"},
      {"misspelt key member", [](auto& j) { j["swayCurve"][0]["outTangnet"] = 1; },
       "main_settings.json: /cameras/swayCurve/0/outTangnet: unknown member"},
  };
  for (const Case& c : cases) {
    nlohmann::json cameras = valid;
    c.breakIt(cameras);
    // The other members stay valid and the same for each case, so the camera fault is the only one
    // the reader can report.
    const nlohmann::json root = {{"player", "Player"},
                                 {"gameModes", {"Murder"}},
                                 {"bulletsLayer", {"RemotePlayer"}},
                                 {"votingTime", 30},
                                 {"cameras", cameras}};
    try {
      ReadMainSettings(engine::ParseContent(root.dump(), "main_settings.json"));
      ADD_FAILURE() << "accepted: " << c.what;
    } catch (const engine::ContentError& error) {
      EXPECT_EQ(std::string(error.what()), c.message) << c.what;
    }
  }
  // The unbroken settings must be accepted and their values kept; otherwise the cases above could
  // pass because of a fault they all share.
  const nlohmann::json good = {{"player", "Player"},
                               {"gameModes", {"Murder"}},
                               {"bulletsLayer", {"RemotePlayer"}},
                               {"votingTime", 30},
                               {"cameras", valid}};
  const MainSettingsData read = ReadMainSettings(engine::ParseContent(good.dump(), "main_settings.json"));
  EXPECT_EQ(read.cameras.shakeStrength, glm::vec3(1.0f, 1.0f, 0.0f));
  ASSERT_EQ(read.cameras.swayCurve.size(), 2u);
  EXPECT_FLOAT_EQ(read.cameras.swayCurve[0].outTangent, 2.0f);
}

TEST(ModeContent, ShippedModesAreCompleteAndPlayable) {
  const auto& content = ShippedContent().Get<MatchContent>();
  const std::vector<GameType> playable = {
      GameType::Murder,       GameType::HideAndSeek, GameType::DeathMatch, GameType::TDM, GameType::HungerGames,
      GameType::GiftsFarming, GameType::ArmsRace,    GameType::Juggernaut, GameType::TTT, GameType::JustChatting};
  // A mode needs both a record and a place in the main settings' list, so both are checked for
  // each type.
  for (GameType type : playable) {
    EXPECT_NE(content.Mode(type), nullptr) << EnumName(type);
    EXPECT_NE(std::find(content.mainSettings.gameModes.begin(), content.mainSettings.gameModes.end(), type),
              content.mainSettings.gameModes.end())
        << EnumName(type);
  }
  EXPECT_EQ(content.mainSettings.player, "Player");
  // Masking first makes this a test of one bit: RemotePlayer must be among the bullet layers, and
  // other layers may be set too.
  EXPECT_EQ(content.mainSettings.bulletsLayer & engine::layers::Mask(engine::layers::RemotePlayer),
            engine::layers::Mask(engine::layers::RemotePlayer));

  const GameSettingsData& murder = *content.Mode(GameType::Murder);
  // The sizes are asserted before indexing. The order matters beyond this test, because the chat
  // test picks its innocents as team 1.
  ASSERT_EQ(murder.teams.size(), 3u);
  ASSERT_EQ(murder.teams[1].roles.size(), 2u);
  EXPECT_EQ(murder.teams[1].roles[0].name, "Detective");
  EXPECT_EQ(murder.teams[1].roles[1].name, "Bystander");
  EXPECT_EQ(murder.teams[2].roles[0].name, "Murderer");
  EXPECT_TRUE(murder.endWhenOneTeamLeft);
}

TEST(ModeContent, RoomModeNamesPickTheLastMatchingRecord) {
  // A copy, so the extra entry below does not reach the content shared by the rest of the process.
  MatchContent content = ShippedContent().Get<MatchContent>();
  content.mainSettings.gameModes.push_back(GameType::Murder);  // listed twice
  const MainSettings settings(content, nullptr);
  const auto murder = settings.FindGameMode("Murder");
  ASSERT_NE(murder, nullptr);
  // Murder is already in the shipped list, so it now appears twice. Comparing with the last entry
  // shows that the later one wins.
  EXPECT_EQ(murder, settings.gameModes().back());
  EXPECT_EQ(settings.FindGameMode("Slender"), nullptr);  // a game type that is not playable
  // Names must match exactly, including case, and an empty name finds nothing.
  EXPECT_EQ(settings.FindGameMode("murder"), nullptr);
  EXPECT_EQ(settings.FindGameMode(""), nullptr);
}

}  // namespace
}  // namespace tavro::game::testing
