/*
 * Fixes the numbers and names of the match enumerations and converts between the two forms. Each
 * enumeration has a constexpr table of value and name pairs, and the three templates at the end
 * scan it: EnumName from value to name, ParseEnum from name to value, EnumFromInt from a raw
 * number to a checked value. A new enumerator needs a table entry as well, because a value missing
 * from its table is unknown to all three.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tavro::game {

// Every enumeration of the match records. Their numeric values travel over the
// network and are stored, and their enumerator names are wire and content names,
// so both are fixed.

enum class GameType {
  // The values are written out so that inserting or reordering lines cannot shift a number already
  // stored or sent; 0 to 16 are taken.
  HideAndSeek = 0,
  ZombieEscape = 1,
  DeathRun = 2,
  Slender = 3,
  Murder = 4,
  TTT = 5,
  DeathMatch = 6,
  HungerGames = 7,
  PropHunt = 8,
  GiftsFarming = 9,
  TDM = 10,
  JustChatting = 11,
  ArmsRace = 12,
  Liquidation = 13,
  Wingman = 14,
  Juggernaut = 15,
  Impostor = 16,
};

enum class AvailabilityStatus { Available = 0, InDevelopment = 1 };
// The name table repeats the spelling Standart and ParseEnum matches it, so changing it would make
// content that uses the name fail to parse.
enum class KillMessageType { None = 0, Standart = 1, Simple = 2 };
enum class SpectateType { None = 0, Change = 1 };
enum class HowSpawnPlayers { SpawnThenDivide = 0, SpawnAndDivide = 1, DontDivide = 2 };
enum class HowDamageWork { DisableDamageOnSameTeams = 0, DisableDamage = 1, EnableDamage = 2 };
enum class SpawnPointType { Team = 0, All = 1, Custom = 2, None = 3 };
// All is 2 here but 1 in SpawnPointType, so the numbers of the two enumerations cannot be
// exchanged.
enum class SpawnPointNumber { Teams = 0, TeamsRandom = 1, All = 2, AllRandom = 3 };
enum class WhatDoAfterDie { ChangeTeam = 0, ShowDie = 1, Respawn = 2 };
enum class RoundState { None = 0, WaitPlayer = 1, BeforeRound = 2, StartRound = 3, EndRound = 4 };
enum class WhenCanControl { BeforeStartRound = 0, AfterStartRound = 1 };

// Name table of an enumeration: EnumNames<E>::table lists every enumerator with
// its name, in value order.
template <class E>
struct EnumNames;

// The list is variadic because the braced pairs contain commas, at which the preprocessor splits
// arguments. std::to_array takes the length from the list, so adding a pair needs no count. The
// primary template has no definition, so looking up an enumeration without a table fails to
// compile.
#define TAVRO_ENUM_NAMES(E, ...)                                                                \
  template <>                                                                                   \
  struct EnumNames<E> {                                                                         \
    static constexpr auto table = std::to_array<std::pair<E, std::string_view>>({__VA_ARGS__}); \
  }

// Leaving a pair out still compiles; the gap shows only in lookups, as an empty name or no value.
TAVRO_ENUM_NAMES(GameType, {GameType::HideAndSeek, "HideAndSeek"}, {GameType::ZombieEscape, "ZombieEscape"},
                 {GameType::DeathRun, "DeathRun"}, {GameType::Slender, "Slender"}, {GameType::Murder, "Murder"},
                 {GameType::TTT, "TTT"}, {GameType::DeathMatch, "DeathMatch"}, {GameType::HungerGames, "HungerGames"},
                 {GameType::PropHunt, "PropHunt"}, {GameType::GiftsFarming, "GiftsFarming"}, {GameType::TDM, "TDM"},
                 {GameType::JustChatting, "JustChatting"}, {GameType::ArmsRace, "ArmsRace"},
                 {GameType::Liquidation, "Liquidation"}, {GameType::Wingman, "Wingman"},
                 {GameType::Juggernaut, "Juggernaut"}, {GameType::Impostor, "Impostor"});
TAVRO_ENUM_NAMES(AvailabilityStatus, {AvailabilityStatus::Available, "Available"},
                 {AvailabilityStatus::InDevelopment, "InDevelopment"});
TAVRO_ENUM_NAMES(KillMessageType, {KillMessageType::None, "None"}, {KillMessageType::Standart, "Standart"},
                 {KillMessageType::Simple, "Simple"});
TAVRO_ENUM_NAMES(SpectateType, {SpectateType::None, "None"}, {SpectateType::Change, "Change"});
TAVRO_ENUM_NAMES(HowSpawnPlayers, {HowSpawnPlayers::SpawnThenDivide, "SpawnThenDivide"},
                 {HowSpawnPlayers::SpawnAndDivide, "SpawnAndDivide"}, {HowSpawnPlayers::DontDivide, "DontDivide"});
TAVRO_ENUM_NAMES(HowDamageWork, {HowDamageWork::DisableDamageOnSameTeams, "DisableDamageOnSameTeams"},
                 {HowDamageWork::DisableDamage, "DisableDamage"}, {HowDamageWork::EnableDamage, "EnableDamage"});
TAVRO_ENUM_NAMES(SpawnPointType, {SpawnPointType::Team, "Team"}, {SpawnPointType::All, "All"},
                 {SpawnPointType::Custom, "Custom"}, {SpawnPointType::None, "None"});
TAVRO_ENUM_NAMES(SpawnPointNumber, {SpawnPointNumber::Teams, "Teams"}, {SpawnPointNumber::TeamsRandom, "TeamsRandom"},
                 {SpawnPointNumber::All, "All"}, {SpawnPointNumber::AllRandom, "AllRandom"});
TAVRO_ENUM_NAMES(WhatDoAfterDie, {WhatDoAfterDie::ChangeTeam, "ChangeTeam"}, {WhatDoAfterDie::ShowDie, "ShowDie"},
                 {WhatDoAfterDie::Respawn, "Respawn"});
TAVRO_ENUM_NAMES(RoundState, {RoundState::None, "None"}, {RoundState::WaitPlayer, "WaitPlayer"},
                 {RoundState::BeforeRound, "BeforeRound"}, {RoundState::StartRound, "StartRound"},
                 {RoundState::EndRound, "EndRound"});
TAVRO_ENUM_NAMES(WhenCanControl, {WhenCanControl::BeforeStartRound, "BeforeStartRound"},
                 {WhenCanControl::AfterStartRound, "AfterStartRound"});

#undef TAVRO_ENUM_NAMES

// The enumerator name of a value; the empty view for a value outside the table.
template <class E>
constexpr std::string_view EnumName(E value) {
  for (const auto& [entry, name] : EnumNames<E>::table) {
    // The view refers to a string literal, so it stays valid for the whole run.
    if (entry == value) return name;
  }
  return {};
}

// The enumerator with exactly this name, or none.
template <class E>
constexpr std::optional<E> ParseEnum(std::string_view name) {
  for (const auto& [entry, entryName] : EnumNames<E>::table) {
    // The comparison is exact and case-sensitive: "TDM" gives GameType::TDM, while "tdm" gives
    // none.
    if (entryName == name) return entry;
  }
  return std::nullopt;
}

// The enumerator with this numeric value, or none (a value off the wire).
template <class E>
constexpr std::optional<E> EnumFromInt(int value) {
  for (const auto& [entry, name] : EnumNames<E>::table) {
    // Comparing with the table instead of casting the input keeps undefined numbers out: for
    // SpectateType, 1 gives Change and 2 gives none.
    if (static_cast<int>(entry) == value) return entry;
  }
  return std::nullopt;
}

}  // namespace tavro::game
