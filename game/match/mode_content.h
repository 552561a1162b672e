#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game/match/camera_settings.h"
#include "game/match/game_settings.h"

namespace tavro::engine {
class ContentValue;
class ContentRegistry;
}  // namespace tavro::engine

namespace tavro::game {

// The top-level match settings as content gives them (content/main_settings.json).
struct MainSettingsData {
  std::string player;               // template name of the networked character
  std::vector<GameType> gameModes;  // the playable modes, in order
  std::uint32_t bulletsLayer = 0;   // layer mask of shot raycasts
  int votingTime = 0;               // seconds a vote to remove a player stays open
  CameraSettingsData cameras;       // shake, bob and weapon sway of the match cameras
};

// Every mode record and the main settings, validated against each other.
struct MatchContent {
  MainSettingsData mainSettings;
  std::vector<GameSettingsData> modes;  // one per file of content/modes, sorted by game type

  // The record of a mode, or null when no file describes it.
  const GameSettingsData* Mode(GameType type) const;
};

// Reads one mode record; throws engine::ContentError naming the member at fault.
GameSettingsData ReadGameSettings(const engine::ContentValue& root);
MainSettingsData ReadMainSettings(const engine::ContentValue& root);

// Loads content/modes/*.json and content/main_settings.json under contentDir and
// checks that every playable mode has a record and every record's maps exist
// among knownMaps (skipped when knownMaps is empty).
MatchContent LoadMatchContent(const std::filesystem::path& contentDir, const std::vector<std::string>& knownMaps = {});

// Adds the "modes" family (content/modes plus content/main_settings.json) to a
// content registry, after the maps it checks names against. Programs call it
// once at start, before loading content.
void RegisterMatchContentLoader(engine::ContentRegistry& registry);

}  // namespace tavro::game
