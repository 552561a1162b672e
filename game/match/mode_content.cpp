/*
 * Turns the JSON match content into checked records. LoadMatchContent reads the main settings,
 * then each mode file through ReadGameSettings, which goes down through ReadTeam and ReadRole, and
 * finally checks the records against each other and the known maps. A failed check throws an error
 * made from the JSON value at fault, which is why some values are fetched again just to report
 * them. The registered loader runs this and stores the result only when everything has passed.
 */
#include "game/match/mode_content.h"

#include <algorithm>
#include <array>
#include <set>

#include "platform/engine/content/content_reader.h"
#include "platform/engine/content/content_registry.h"
#include "platform/engine/content/map_scene_data.h"
#include "platform/engine/layers.h"

namespace tavro::game {
namespace {

using engine::ContentArray;
using engine::ContentObject;
using engine::ContentValue;

// The content reader's name table for one of our enumerations.
template <class E>
constexpr auto ContentNames() {
  // Each table entry is copied with its two halves swapped, because the content reader expects
  // them in the opposite order. The array is built at compile time.
  constexpr auto& table = EnumNames<E>::table;
  std::array<engine::EnumName<E>, table.size()> names{};
  for (std::size_t i = 0; i < table.size(); ++i) names[i] = {table[i].second, table[i].first};
  return names;
}

template <class E>
E ReadEnum(const ContentObject& object, std::string_view member, E fallback) {
  // This overload serves members that may be left out; the one without a fallback serves members a
  // record has to give. The table is static, so it stays valid after the call.
  static constexpr auto names = ContentNames<E>();
  return object.Enum(member, names, fallback);
}

template <class E>
E ReadEnum(const ContentObject& object, std::string_view member) {
  static constexpr auto names = ContentNames<E>();
  return object.Enum(member, names);
}

std::vector<std::string> ReadStrings(const ContentArray& array) {
  return array.Map([](const ContentValue& v) { return v.AsString(); });
}

std::vector<int> ReadInts(const ContentArray& array) {
  return array.Map([](const ContentValue& v) { return v.AsInt(); });
}

int NonNegative(const ContentObject& object, std::string_view member, int fallback) {
  const auto value = object.Optional(member);
  // The range applies only to a value that is present; the fallback is returned unchecked.
  return value ? value->AsIntInRange(0, 1'000'000) : fallback;
}

Role ReadRole(const ContentValue& value, int teamIndex) {
  const ContentObject object = value.AsObject();
  Role role;
  role.name = object.String("name");
  // The error is raised on the member itself, fetched again through Required, so that the message
  // points at the name and not at the whole role.
  if (role.name.empty()) throw object.Required("name").Error("must not be empty");
  role.teamId = object.Int("teamId");
  // The team's position in the array is its id, and each role has to repeat it. A role in the
  // second team must say teamId 1; anything else is refused.
  if (role.teamId != teamIndex) {
    throw object.Required("teamId").Error("must equal the index of its team (" + std::to_string(teamIndex) + ")");
  }
  role.color = object.Colour("color", role.color);
  role.min = NonNegative(object, "min", 0);
  role.allowCustomizations = object.Bool("allowCustomizations", false);
  role.weaponsId = ReadInts(object.OptionalArray("weaponsId"));
  role.weapons = ReadStrings(object.OptionalArray("weapons"));
  // Health starts at 1, so a role cannot begin a round already dead.
  role.health = object.Required("health").AsIntInRange(1, 1'000'000);
  role.whenCanControl = ReadEnum<WhenCanControl>(object, "whenCanControl");
  role.whatDoAfterDie = ReadEnum<WhatDoAfterDie>(object, "whatDoAfterDie");
  role.spawnPointType = ReadEnum<SpawnPointType>(object, "spawnPointType");
  role.fadeScreenBeforeRound = object.Bool("fadeScreenBeforeRound", false);
  role.statusText = object.String("statusText", "");
  // No list of names is passed in, so this call comes last, after every known member has been
  // asked for. A new member must be read above it, or records that use it are refused.
  object.RejectUnknownMembers();
  return role;
}

Teams ReadTeam(const ContentValue& value, int teamIndex) {
  const ContentObject object = value.AsObject();
  Teams team;
  team.teamName = object.String("teamName");
  team.teamSubName = object.String("teamSubName", "");
  team.teamColor = object.Colour("teamColor");
  // A team needs at least one role; an empty array is an error.
  const ContentArray roles = object.Array("roles", 1);
  for (std::size_t i = 0; i < roles.Size(); ++i) team.roles.push_back(ReadRole(roles[i], teamIndex));
  object.RejectUnknownMembers();
  return team;
}

}  // namespace

const GameSettingsData* MatchContent::Mode(GameType type) const {
  for (const auto& mode : modes) {
    // A linear search, so it also works while LoadMatchContent is still filling the list in file
    // order. The pointer refers into modes and is void once that vector grows or is sorted.
    if (mode.gameType == type) return &mode;
  }
  return nullptr;
}

GameSettingsData ReadGameSettings(const ContentValue& root) {
  const ContentObject object = root.AsObject();
  GameSettingsData data;
  data.gameType = ReadEnum<GameType>(object, "gameType");
  data.status = ReadEnum(object, "status", AvailabilityStatus::Available);
  const ContentObject maps = object.Object("mapsDatabase");
  data.mapNames = ReadStrings(maps.Array("maps", 1));
  data.comingSoonNames = ReadStrings(maps.OptionalArray("comingSoon"));
  maps.RejectUnknownMembers();
  data.gameModeTextures = ReadStrings(object.OptionalArray("gameModeTextures"));
  data.rules = object.OptionalArray("rules").Map([](const ContentValue& v) {
    const ContentObject rule = v.AsObject();
    Rule out{rule.String("header"), rule.String("contentKey")};
    rule.RejectUnknownMembers();
    return out;
  });

  const ContentArray teams = object.Array("teams", 1);
  // One set spans all teams, so a role name must be unique in the whole mode and not just within
  // its team.
  std::set<std::string, std::less<>> roleNames;
  for (std::size_t t = 0; t < teams.Size(); ++t) {
    data.teams.push_back(ReadTeam(teams[t], static_cast<int>(t)));
    // The array is read a second time only to have the JSON value of a repeated role at hand for
    // the error.
    const ContentArray roles = teams[t].AsObject().Array("roles");
    for (std::size_t r = 0; r < data.teams.back().roles.size(); ++r) {
      const std::string& name = data.teams.back().roles[r].name;
      // The second half of insert's result is false when the name was already in the set.
      if (!roleNames.insert(name).second) {
        throw roles[r].AsObject().Required("name").Error("role name \"" + name + "\" is used twice in this mode");
      }
    }
  }

  data.haveRoundTime = object.Bool("haveRoundTime", false);
  data.roundTime = NonNegative(object, "roundTime", 0);
  data.haveBeforeRoundTime = object.Bool("haveBeforeRoundTime", false);
  data.timeBeforeRound = NonNegative(object, "timeBeforeRound", 0);
  // A missing timeBeforeRound was read as 0 above, so leaving it out fails here just as an
  // explicit 0 does.
  if (data.haveBeforeRoundTime && data.timeBeforeRound == 0) {
    // A before-round phase without a countdown would never end.
    throw object.Required("timeBeforeRound").Error("must be above 0 when haveBeforeRoundTime is set");
  }
  data.haveAfterRoundTime = object.Bool("haveAfterRoundTime", false);
  data.timeAfterRound = NonNegative(object, "timeAfterRound", 0);
  // When the member is absent, the default in GameSettingsData stands. A given value must be at
  // least 1, so 0 cannot be used to mean no limit. The same holds for playersToStartRound below.
  if (const auto rounds = object.Optional("roundsCount")) {
    data.roundsCount = rounds->AsIntInRange(1, 1'000'000);
  }
  if (const auto players = object.Optional("playersToStartRound")) {
    data.playersToStartRound = players->AsIntInRange(1, 1'000);
  }
  data.endWhenOneTeamLeft = object.Bool("endWhenOneTeamLeft", false);
  data.endWhenTimeEnded = object.Bool("endWhenTimeEnded", false);
  data.endWhenOnePlayerLeft = object.Bool("endWhenOnePlayerLeft", false);
  data.endStateFromMode = object.Bool("endStateFromMode", false);
  data.teamWinerIdWhenTimeEnded = object.Int("teamWinerIdWhenTimeEnded", 0);
  // 0 ends the round without a winner and other values let it run on, but a
  // winning team must exist.
  const int timeoutWinner = data.teamWinerIdWhenTimeEnded;
  // Team ids count from 0, so in a mode with two teams 1 passes, while 2 fails because 2 >= 2.
  // Required finds the member here, since a missing one reads as 0 and never gets this far.
  if ((timeoutWinner == 1 || timeoutWinner == 2) && timeoutWinner >= static_cast<int>(data.teams.size())) {
    throw object.Required("teamWinerIdWhenTimeEnded")
        .Error("names team " + std::to_string(timeoutWinner) + ", but the mode has " +
               std::to_string(data.teams.size()) + " teams");
  }
  data.enabelDamageBeforeRound = object.Bool("enabelDamageBeforeRound", false);
  data.enableDamageAfterRound = object.Bool("enableDamageAfterRound", false);
  data.howDamageWork = ReadEnum(object, "howDamageWork", HowDamageWork::DisableDamageOnSameTeams);
  data.killMessageType = ReadEnum(object, "killMessageType", KillMessageType::None);
  data.canPlayAlone = object.Bool("canPlayAlone", false);
  // Customization and weapons are on unless the record turns them off, while the switches around
  // them are off unless turned on.
  data.enableCustomization = object.Bool("enableCustomization", true);
  data.enableWeapons = object.Bool("enableWeapons", true);
  data.enableRun = object.Bool("enableRun", false);
  data.canJoinWhenPlayRound = object.Bool("canJoinWhenPlayRound", false);
  if (const auto join = object.Optional("teamToJoinId")) {
    // Needs the teams read above: with three teams the allowed ids are 0 to 2. At least one team
    // is certain by now, so the upper bound is never negative.
    data.teamToJoinId = join->AsIntInRange(0, static_cast<int>(data.teams.size()) - 1);
  }
  data.howSpawnPlayers = ReadEnum(object, "howSpawnPlayers", HowSpawnPlayers::SpawnThenDivide);
  data.spawnNumber = ReadEnum(object, "spawnNumber", SpawnPointNumber::Teams);
  data.spectateType = ReadEnum(object, "spectateType", SpectateType::None);
  data.availableButtons = ReadInts(object.OptionalArray("availableButtons"));
  data.enableHealthBar = object.Bool("enableHealthBar", false);
  data.hud = object.String("hud", "");
  object.RejectUnknownMembers();
  return data;
}

MainSettingsData ReadMainSettings(const ContentValue& root) {
  const ContentObject object = root.AsObject();
  MainSettingsData data;
  data.player = object.String("player");
  if (data.player.empty()) throw object.Required("player").Error("must not be empty");
  const ContentArray modes = object.Array("gameModes", 1);
  for (std::size_t i = 0; i < modes.Size(); ++i) {
    static constexpr auto names = ContentNames<GameType>();
    // The order of the file is kept, one entry for each element. LoadMatchContent relies on that
    // when it matches an entry to its JSON value by index.
    data.gameModes.push_back(modes[i].AsEnum(names));
  }
  const ContentArray layers = object.Array("bulletsLayer", 1);
  for (std::size_t i = 0; i < layers.Size(); ++i) {
    // Each named layer adds its bits to the mask, so the order of names does not matter and a
    // repeated name changes nothing.
    data.bulletsLayer |= engine::layers::Mask(layers[i].AsEnum(engine::layers::kLayerNames));
  }
  data.votingTime = object.Int("votingTime");
  if (data.votingTime <= 0) throw object.Required("votingTime").Error("must be a positive number of seconds");
  data.cameras = ReadCameraSettings(object.Object("cameras"));
  object.RejectUnknownMembers();
  return data;
}

MatchContent LoadMatchContent(const std::filesystem::path& contentDir, const std::vector<std::string>& knownMaps) {
  MatchContent content;
  const auto mainFile = contentDir / "main_settings.json";
  const ContentValue mainRoot = engine::ReadContentFile(mainFile);
  content.mainSettings = ReadMainSettings(mainRoot);

  std::vector<std::filesystem::path> files;
  const auto modesDir = contentDir / "modes";
  // A missing folder is not an error in itself. It leaves no records, and the check of playable
  // modes further down then fails, because gameModes has at least one entry.
  if (std::filesystem::is_directory(modesDir)) {
    for (const auto& entry : std::filesystem::directory_iterator(modesDir)) {
      if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    }
  }
  // The directory iterator gives files in no set order. Sorting makes loading repeatable, so with
  // two files for one mode it is always the later path that gets reported.
  std::sort(files.begin(), files.end());

  for (const auto& file : files) {
    const ContentValue root = engine::ReadContentFile(file);
    GameSettingsData mode = ReadGameSettings(root);
    const ContentObject object = root.AsObject();
    // Only modes from earlier files are in content yet, so a record cannot clash with itself.
    if (content.Mode(mode.gameType) != nullptr) {
      throw object.Required("gameType")
          .Error("mode " + std::string(EnumName(mode.gameType)) + " is described by two files");
    }
    if (!knownMaps.empty()) {
      const ContentObject maps = object.Object("mapsDatabase");
      for (const char* list : {"maps", "comingSoon"}) {
        // Read as optional because comingSoon may be missing; ReadGameSettings has already
        // insisted on a non-empty maps list. Names that are only announced must exist as maps too.
        const ContentArray names = maps.OptionalArray(list);
        for (std::size_t i = 0; i < names.Size(); ++i) {
          const std::string name = names[i].AsString();
          if (std::find(knownMaps.begin(), knownMaps.end(), name) == knownMaps.end()) {
            throw names[i].Error("no map named \"" + name + "\"");
          }
        }
      }
    }
    // The record is moved away, so checks that need mode have to stand above this line.
    content.modes.push_back(std::move(mode));
  }

  // The JSON array is fetched again beside the parsed list, so that the error can point at the
  // exact entry that has no record.
  const ContentArray playable = mainRoot.AsObject().Array("gameModes");
  for (std::size_t i = 0; i < content.mainSettings.gameModes.size(); ++i) {
    const GameType type = content.mainSettings.gameModes[i];
    if (content.Mode(type) == nullptr) {
      throw playable[i].Error("no mode record for " + std::string(EnumName(type)) + " in " + modesDir.string());
    }
  }
  // From here on the order follows the enumeration, not the file names. Game types are unique by
  // now, so there are no ties to settle.
  std::sort(content.modes.begin(), content.modes.end(),
            [](const auto& a, const auto& b) { return a.gameType < b.gameType; });
  return content;
}

void RegisterMatchContentLoader(engine::ContentRegistry& registry) {
  registry.Register("modes", [](const std::filesystem::path& folder, engine::LoadedContent& loaded) {
    std::vector<std::string> knownMaps;
    // Without a map catalogue the list stays empty, and LoadMatchContent then skips the check of
    // map names. Maps therefore have to be loaded before this family for the check to take place.
    if (const auto maps = loaded.Find<engine::MapCatalogue>()) {
      for (const auto& map : maps->Maps()) knownMaps.push_back(map->mapName);
    }
    // The folder handed in is the modes folder itself, while main_settings.json lies beside it,
    // hence the step up to the parent. If loading throws, nothing is stored in loaded.
    auto content = std::make_shared<MatchContent>(LoadMatchContent(folder.parent_path(), knownMaps));
    // Counts one file for each mode plus main_settings.json, so five modes give 6. It has to be
    // taken before the move below, which leaves content null.
    const std::size_t files = content->modes.size() + 1;
    loaded.Set<MatchContent>(std::move(content));
    return files;
  });
}

}  // namespace tavro::game
