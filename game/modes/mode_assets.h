#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "game/items/weapon_data.h"

namespace tavro::engine {
class ContentObject;
class ContentRegistry;
}  // namespace tavro::engine

namespace tavro::game {

struct ItemCatalogue;

// The murder rule object's tunables.
struct MurderAssets {
  std::vector<glm::vec4> fakeColors;  // disguise palette, at least one colour per room seat
  float dropForce = 0.0f;             // impulse of a dropped gun per unit of forward
  float murderRaycastLength = 0.0f;   // reach of the look ray for evidence and dropped guns
  float otherPlayerRaycastLength = 0.0f;
  float dressingUpRaycastLength = 0.0f;
  int evidenceToSpawnCount = 0;  // evidence objects kept in the world during a round
};

// The investigation scene component's tunables.
struct TTTAssets {
  float raycastLength = 0.0f;             // reach of the look ray for dropped weapons
  float otherPlayerRaycastLength = 0.0f;  // reach of the look ray for players and bodies
  float dropForce = 0.0f;                 // impulse of a dropped weapon per unit of forward
  // The health classes, healthiest first: translation keys and their colours.
  std::vector<std::string> healthTexts;
  std::vector<glm::vec4> healthColors;
};

// One tab of the weapon-selection window.
struct WeaponSelectionCategoryData {
  std::string header;  // translation key of the tab's title
  std::vector<WeaponData::Name> weapons;
};

// The deathmatch rule objects' tunables (free-for-all and teams alike).
struct DeathMatchAssets {
  std::vector<WeaponData::Name> dmWeapons;  // the weapons that take turns as the bonus weapon
  std::vector<glm::vec4> colors;            // player palette, at least one colour per room seat
  int minTimeBeforeBonus = 0;               // seconds, inclusive
  int maxTimeBeforeBonus = 0;               // seconds, exclusive
  float killStatusDelay = 1.4f;
  float killCroshairDelay = 0.3f;
  float timeToSelectWeapon = 0.0f;
  float bonusTime = 0.0f;
  std::vector<WeaponSelectionCategoryData> weaponSelection;
  glm::vec4 greenColor{0.0f, 1.0f, 0.0f, 1.0f};
  glm::vec4 categoryNormalColor{1.0f};
  glm::vec4 categorySelectedColor{1.0f};
};

// The hide-and-seek rule object's tunables.
struct HideAndSeekAssets {
  float catchRaycastLength = 0.0f;                // how far a seeker's look catches a hider
  glm::vec4 unableColor{0.6f, 0.6f, 0.6f, 1.0f};  // stamina bar while sprinting is not allowed
  std::string runSound;                           // clip of the sprint sound, looped while sprinting
  float runSoundLength = 0.0f;                    // seconds of one round of the clip
  std::string catchSound;                         // clip a caught hider's character plays
  float catchSoundLength = 0.0f;
};

// The arms race rule object's tunables.
struct ArmsRaceAssets {
  std::vector<WeaponData::Name> weapons;  // the ladder, first to last
  std::vector<glm::vec4> colors;          // player palette, at least one colour per room seat
  float killCroshairDelay = 0.3f;         // seconds the kill marker shows
};

// The hunger-games rule object's tunables.
struct HungerGamesAssets {
  std::vector<WeaponData::Name> weapons;  // what a box can hold; a box's weapon id indexes this
  int maxBoxesToSpawn = 0;                // boxes per round, at most one per box spawn point
  float raycastLength = 0.0f;             // reach of the look ray for an open box
  float otherPlayerRaycastLength = 0.0f;  // reach of the look ray for a player's name
  std::string weaponBox;                  // template name of one box
  std::string destroyBoxSound;            // clip a box plays when it opens
  float destroyBoxSoundLength = 0.0f;
};

// The juggernaut rule object's tunables.
struct JuggernautAssets {
  int health = 0;  // half the juggernaut's hit points per opponent
};

// Every rule object's tunables, one file each in content/mode_assets named
// after the game type it tunes.
struct ModeAssets {
  std::optional<MurderAssets> murder;
  std::optional<DeathMatchAssets> deathMatch;
  std::optional<DeathMatchAssets> teamDeathMatch;
  std::optional<HideAndSeekAssets> hideAndSeek;
  std::optional<HungerGamesAssets> hungerGames;
  std::optional<ArmsRaceAssets> armsRace;
  std::optional<JuggernautAssets> juggernaut;
  std::optional<TTTAssets> ttt;
};

// Read one file's root; each throws engine::ContentError naming the member at fault.
MurderAssets ReadMurderAssets(const engine::ContentObject& root);
DeathMatchAssets ReadDeathMatchAssets(const engine::ContentObject& root);
HideAndSeekAssets ReadHideAndSeekAssets(const engine::ContentObject& root);
HungerGamesAssets ReadHungerGamesAssets(const engine::ContentObject& root);
ArmsRaceAssets ReadArmsRaceAssets(const engine::ContentObject& root);
JuggernautAssets ReadJuggernautAssets(const engine::ContentObject& root);
TTTAssets ReadTTTAssets(const engine::ContentObject& root);

// Loads content/mode_assets: Murder.json, DeathMatch.json, TDM.json,
// HideAndSeek.json, HungerGames.json, ArmsRace.json, Juggernaut.json and
// TTT.json, each required. With a catalogue, every weapon of the arms race
// ladder and of the hunger-games boxes must be one of its weapons.
ModeAssets LoadModeAssets(const std::filesystem::path& folder, const ItemCatalogue* catalogue = nullptr);

// Adds the "mode_assets" family to a content registry.
void RegisterModeAssetsLoader(engine::ContentRegistry& registry);

}  // namespace tavro::game
