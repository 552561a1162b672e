/*
 * Turns a folder of per-mode JSON files into one ModeAssets value, throwing at the first problem.
 * LoadModeAssets checks the file names, passes each file's root to its reader and, given a
 * catalogue, cross-checks two weapon lists. The readers share small helpers for palettes, weapon
 * names and positive numbers, and finish by rejecting unknown members. The registered loader
 * publishes the result as a shared constant object.
 */
#include "game/modes/mode_assets.h"

#include <algorithm>
#include <array>
#include <string>

#include "game/items/items_database.h"
#include "platform/engine/content/content_error.h"
#include "platform/engine/content/content_reader.h"
#include "platform/engine/content/content_registry.h"

namespace tavro::game {
namespace {

// The largest room: every seat needs a colour of its own.
constexpr std::size_t kMaxRoomPlayers = 10;
// Names the folder check accepts; the array's size is also what the registered loader returns. A
// new mode needs both an entry here and a read in LoadModeAssets: without the entry its file is
// refused, without the read it is ignored.
constexpr std::array<const char*, 8> kModeAssetFiles = {"Murder.json",      "DeathMatch.json",  "TDM.json",
                                                        "HideAndSeek.json", "HungerGames.json", "ArmsRace.json",
                                                        "Juggernaut.json",  "TTT.json"};

// The second argument of Array is the fewest entries allowed, so nine colours are refused while
// ten or more pass.
std::vector<glm::vec4> ReadPalette(const engine::ContentObject& root, std::string_view name) {
  return root.Array(name, kMaxRoomPlayers).Map([](const engine::ContentValue& value) { return value.AsColour(); });
}

// Needs at least one entry, and an unknown name throws against the entry that holds it. Order and
// duplicates are kept, which matters because the arms race ladder and the box weapon ids go by
// position.
std::vector<WeaponData::Name> ReadWeaponNames(const engine::ContentObject& root, std::string_view name) {
  return root.Array(name, 1).Map([](const engine::ContentValue& value) {
    const std::string text = value.AsString();
    const auto weapon = ParseWeaponName(text);
    if (!weapon) throw value.Error("unknown weapon '" + text + "'");
    return *weapon;
  });
}

// The listed array must be the one names was read from, entry for entry, because index i in names
// picks the entry that the error points at.
void RequireCatalogued(const ItemCatalogue& catalogue, const engine::ContentArray& listed,
                       const std::vector<WeaponData::Name>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    const WeaponData::Name name = names[i];
    const bool held = std::any_of(catalogue.weapons.begin(), catalogue.weapons.end(),
                                  [name](const auto& weapon) { return weapon->weaponName == name; });
    if (!held) throw listed[i].Error("the item catalogue has no weapon " + std::string(NameOf(name)));
  }
}

// The lower bound shuts out zero and negative values, so a ray always has some reach and a
// duration some length.
float PositiveFloat(const engine::ContentObject& root, std::string_view name) {
  return root.Required(name).AsFloatInRange(0.001f, 1.0e6f);
}

}  // namespace

MurderAssets ReadMurderAssets(const engine::ContentObject& root) {
  MurderAssets assets;
  assets.fakeColors = ReadPalette(root, "fakeColors");
  // Zero is allowed here, unlike for the ray lengths below: a gun may be dropped without any push.
  assets.dropForce = root.Required("dropForce").AsFloatInRange(0.0f, 1.0e6f);
  assets.murderRaycastLength = PositiveFloat(root, "murderRaycastLength");
  assets.otherPlayerRaycastLength = PositiveFloat(root, "otherPlayerRaycastLength");
  assets.dressingUpRaycastLength = PositiveFloat(root, "dressingUpRaycastLength");
  assets.evidenceToSpawnCount = root.Required("evidenceToSpawnCount").AsIntInRange(0, 1000);
  root.RejectUnknownMembers();
  return assets;
}

DeathMatchAssets ReadDeathMatchAssets(const engine::ContentObject& root) {
  DeathMatchAssets assets;
  assets.dmWeapons = ReadWeaponNames(root, "dmWeapons");
  assets.colors = ReadPalette(root, "colors");
  assets.minTimeBeforeBonus = root.Required("minTimeBeforeBonus").AsIntInRange(0, 100000);
  assets.maxTimeBeforeBonus = root.Required("maxTimeBeforeBonus").AsIntInRange(1, 100000);
  // The minimum is inclusive and the maximum exclusive, so equal values would leave nothing to
  // choose from: 10 and 10 is refused, while 10 and 11 passes and leaves only 10.
  if (assets.maxTimeBeforeBonus <= assets.minTimeBeforeBonus) {
    throw root.Required("maxTimeBeforeBonus").Error("must be above minTimeBeforeBonus");
  }
  // Each field is passed as its own fallback, so leaving the member out keeps the struct's
  // default, 1.4 here and 0.3 below.
  assets.killStatusDelay = root.Float("killStatusDelay", assets.killStatusDelay);
  assets.killCroshairDelay = root.Float("killCroshairDelay", assets.killCroshairDelay);
  assets.timeToSelectWeapon = PositiveFloat(root, "timeToSelectWeapon");
  assets.bonusTime = PositiveFloat(root, "bonusTime");
  for (const engine::ContentValue& value : root.Array("weaponSelection", 1).Items()) {
    const engine::ContentObject category = value.AsObject();
    assets.weaponSelection.push_back({category.String("header"), ReadWeaponNames(category, "weapons")});
    // Each tab is an object of its own and is checked separately from the root.
    category.RejectUnknownMembers();
  }
  assets.greenColor = root.Colour("greenColor");
  assets.categoryNormalColor = root.Colour("categoryNormalColor");
  assets.categorySelectedColor = root.Colour("categorySelectedColor");
  // Comes after all the reads. A misspelled optional member such as killStatusDelay is reported
  // here instead of silently giving way to its default.
  root.RejectUnknownMembers();
  return assets;
}

HideAndSeekAssets ReadHideAndSeekAssets(const engine::ContentObject& root) {
  HideAndSeekAssets assets;
  assets.catchRaycastLength = PositiveFloat(root, "catchRaycastLength");
  assets.unableColor = root.Colour("unableColor");
  assets.runSound = root.String("runSound");
  assets.runSoundLength = PositiveFloat(root, "runSoundLength");
  assets.catchSound = root.String("catchSound");
  assets.catchSoundLength = PositiveFloat(root, "catchSoundLength");
  root.RejectUnknownMembers();
  return assets;
}

HungerGamesAssets ReadHungerGamesAssets(const engine::ContentObject& root) {
  HungerGamesAssets assets;
  assets.weapons = ReadWeaponNames(root, "weapons");
  assets.maxBoxesToSpawn = root.Required("maxBoxesToSpawn").AsIntInRange(0, 1000);
  assets.raycastLength = PositiveFloat(root, "raycastLength");
  assets.otherPlayerRaycastLength = PositiveFloat(root, "otherPlayerRaycastLength");
  assets.weaponBox = root.String("weaponBox");
  // Catches a name that is present but empty, which would leave no template to create boxes from.
  if (assets.weaponBox.empty()) throw root.Required("weaponBox").Error("must name the box template");
  assets.destroyBoxSound = root.String("destroyBoxSound");
  assets.destroyBoxSoundLength = PositiveFloat(root, "destroyBoxSoundLength");
  root.RejectUnknownMembers();
  return assets;
}

TTTAssets ReadTTTAssets(const engine::ContentObject& root) {
  TTTAssets assets;
  assets.raycastLength = PositiveFloat(root, "raycastLength");
  assets.otherPlayerRaycastLength = PositiveFloat(root, "otherPlayerRaycastLength");
  assets.dropForce = root.Required("dropForce").AsFloatInRange(0.0f, 1.0e6f);
  const auto classes = [&root](std::string_view name) {
    // Exactly one entry per health class.
    constexpr std::size_t kHealthClasses = 4;
    engine::ContentArray array = root.Array(name, kHealthClasses);
    // Array has already refused fewer than four entries; this also refuses more. Both lists thus
    // have the same length, and a text and a colour at the same index describe the same class.
    if (array.Size() != kHealthClasses) throw array.Error("needs exactly 4 entries, one per health class");
    return array;
  };
  assets.healthTexts = classes("healthTexts").Map([](const engine::ContentValue& value) { return value.AsString(); });
  assets.healthColors = classes("healthColors").Map([](const engine::ContentValue& value) { return value.AsColour(); });
  root.RejectUnknownMembers();
  return assets;
}

ArmsRaceAssets ReadArmsRaceAssets(const engine::ContentObject& root) {
  ArmsRaceAssets assets;
  assets.weapons = ReadWeaponNames(root, "weapons");
  assets.colors = ReadPalette(root, "colors");
  if (const auto delay = root.Optional("killCroshairDelay"))
    assets.killCroshairDelay = delay->AsFloatInRange(0.0f, 60.0f);
  root.RejectUnknownMembers();
  return assets;
}

JuggernautAssets ReadJuggernautAssets(const engine::ContentObject& root) {
  JuggernautAssets assets;
  // With ten players the upper limit gives 2 * 100000 * 9 = 1800000 hit points, well within an
  // int.
  assets.health = root.Required("health").AsIntInRange(1, 100000);
  root.RejectUnknownMembers();
  return assets;
}

ModeAssets LoadModeAssets(const std::filesystem::path& folder, const ItemCatalogue* catalogue) {
  // Stray names are refused before any file is read, so a misspelled "Murdr.json" is reported
  // under its own name rather than as a missing Murder.json.
  for (const std::filesystem::path& file : engine::ContentFilesIn(folder)) {
    const std::string name = file.filename().string();
    if (std::find(kModeAssetFiles.begin(), kModeAssetFiles.end(), name) == kModeAssetFiles.end()) {
      throw engine::ContentError(file.string(), "/",
                                 "no mode with rules of its own is called '" + file.stem().string() + "'");
    }
  }
  const auto read = [&folder](const char* file) {
    const std::filesystem::path path = folder / file;
    if (!std::filesystem::exists(path)) {
      throw engine::ContentError(path.string(), "/", "missing file: every mode with rules of its own needs one");
    }
    return engine::ReadContentFile(path).AsObject();
  };
  ModeAssets assets;
  assets.murder = ReadMurderAssets(read("Murder.json"));
  assets.deathMatch = ReadDeathMatchAssets(read("DeathMatch.json"));
  assets.teamDeathMatch = ReadDeathMatchAssets(read("TDM.json"));
  assets.hideAndSeek = ReadHideAndSeekAssets(read("HideAndSeek.json"));
  // This root and the arms race one are kept in variables because the catalogue check reads their
  // weapons arrays again to place its errors.
  const engine::ContentObject hungerGames = read("HungerGames.json");
  assets.hungerGames = ReadHungerGamesAssets(hungerGames);
  const engine::ContentObject armsRace = read("ArmsRace.json");
  assets.armsRace = ReadArmsRaceAssets(armsRace);
  if (catalogue != nullptr) {
    // A weapon the catalogue cannot give would leave its holder unarmed.
    RequireCatalogued(*catalogue, armsRace.Array("weapons"), assets.armsRace->weapons);
    RequireCatalogued(*catalogue, hungerGames.Array("weapons"), assets.hungerGames->weapons);
  }
  assets.juggernaut = ReadJuggernautAssets(read("Juggernaut.json"));
  assets.ttt = ReadTTTAssets(read("TTT.json"));
  return assets;
}

void RegisterModeAssetsLoader(engine::ContentRegistry& registry) {
  registry.Register("mode_assets", [](const std::filesystem::path& folder, engine::LoadedContent& loaded) {
    // Looks among the content loaded so far. Without a catalogue the pointer is null and the
    // weapon checks are skipped, so the catalogue has to be loaded before this family for them to
    // run.
    const auto catalogue = loaded.Find<ItemCatalogue>();
    loaded.Set<ModeAssets>(std::make_shared<const ModeAssets>(LoadModeAssets(folder, catalogue.get())));
    return kModeAssetFiles.size();
  });
}

}  // namespace tavro::game
