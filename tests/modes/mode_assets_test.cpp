/*
 * Checks how the mode asset files load: the shipped set loads whole, a faulty file is reported
 * with its place and reason, and weapons that modes name must be in the item catalogue when one is
 * given. The tests fill a temporary folder from the shipped files, swap or drop one where a fault
 * is wanted, run LoadModeAssets on it and compare the ContentError text. Several faulty texts are
 * cut from the shipped ones by search and replace, so they depend on the exact spelling and
 * spacing of that JSON.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "game/items/items_database.h"
#include "game/modes/mode_assets.h"
#include "match_fixture.h"
#include "platform/engine/content/content_error.h"
#include "tests/engine/content/temp_content_folder.h"

namespace tavro::game::testing {
namespace {

// A file that cannot be opened gives an empty string, which ErrorWith would take as a request to
// leave the file out.
std::string Shipped(const std::string& file) {
  std::ifstream in(ShippedContentDir() / "mode_assets" / file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ModeAssetsLoad : public engine::TempContentFolder {
 protected:
  // The shipped files, with `file` replaced by `text` (or left out when empty).
  std::string ErrorWith(const std::string& file, const std::string& text) {
    for (const char* name : {"Murder.json", "DeathMatch.json", "TDM.json", "HideAndSeek.json", "HungerGames.json",
                             "ArmsRace.json", "Juggernaut.json", "TTT.json"}) {
      // A name outside this list, such as Extra.json, replaces nothing and is written next to all
      // eight.
      if (name != file) Write(name, Shipped(name));
    }
    if (!text.empty()) Write(file, text);
    // An empty result means the load went through. Exceptions of other types are not caught and
    // fail the test.
    try {
      LoadModeAssets(root_);
    } catch (const engine::ContentError& error) {
      return error.what();
    }
    return "";
  }
};

TEST_F(ModeAssetsLoad, TheShippedTunablesLoad) {
  EXPECT_EQ(ErrorWith("Murder.json", Shipped("Murder.json")), "");
  // ErrorWith has left the whole set in root_, so it can be loaded again to look at the values.
  const ModeAssets assets = LoadModeAssets(root_);
  ASSERT_TRUE(assets.murder && assets.deathMatch && assets.teamDeathMatch && assets.hideAndSeek && assets.hungerGames &&
              assets.armsRace && assets.juggernaut && assets.ttt);
  EXPECT_GE(assets.murder->fakeColors.size(), 10u);
}

TEST_F(ModeAssetsLoad, FaultsNameTheFileAndTheMember) {
  struct Case {
    const char* file;
    std::string text;
    std::string error;  // the message ends with this
  };
  const std::string dm = Shipped("DeathMatch.json");
  std::string unknownWeapon = dm;
  // The 6 covers AK47 with both quotes. If the text is not found, replace gets npos and throws, so
  // a changed shipped file stops the test here.
  unknownWeapon.replace(unknownWeapon.find("\"AK47\""), 6, "\"Musket\"");
  std::string bonusBounds = dm;
  bonusBounds.replace(bonusBounds.find("\"maxTimeBeforeBonus\": 60"), 24, "\"maxTimeBeforeBonus\": 30");
  std::string threeHealthTexts = Shipped("TTT.json");
  // The comma and space go with the entry, which leaves valid JSON: the fault met is the count of
  // three, not the syntax.
  threeHealthTexts.replace(threeHealthTexts.find("\"TTTHealthHealthy\", "), 20, "");
  std::string unnamedBox = Shipped("HungerGames.json");
  unnamedBox.replace(unnamedBox.find("\"WeaponBox\""), 11, "\"\"");
  const Case cases[] = {
      {"Murder.json", "", "missing file: every mode with rules of its own needs one"},
      {"Extra.json", "{}", "no mode with rules of its own is called 'Extra'"},
      {"DeathMatch.json", unknownWeapon, "/dmWeapons/0: unknown weapon 'Musket'"},
      {"DeathMatch.json", bonusBounds, "/maxTimeBeforeBonus: must be above minTimeBeforeBonus"},
      {"Murder.json", R"({"fakeColors": ["#FFFFFF"]})", "/fakeColors: must hold at least 10 items, got 1"},
      {"ArmsRace.json", R"({"weapons": [], "colors": []})", "/weapons: must hold at least 1 item, got 0"},
      {"Juggernaut.json", "{}", "/health: missing member"},
      {"HungerGames.json", unnamedBox, "/weaponBox: must name the box template"},
      {"TTT.json", threeHealthTexts, "/healthTexts: must hold at least 4 items, got 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + std::string(": ") + c.error);
    // Files of an earlier case, such as Extra.json, would otherwise still lie in the folder and
    // cause a fault of their own.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    const std::string error = ErrorWith(c.file, c.text);
    EXPECT_TRUE(error.ends_with(c.error)) << error;
  }
}

TEST_F(ModeAssetsLoad, EveryArmsRaceStepAndEveryBoxWeaponIsAWeaponOfTheCatalogue) {
  ASSERT_EQ(ErrorWith("ArmsRace.json", Shipped("ArmsRace.json")), "");
  const ModeAssets shipped = LoadModeAssets(root_);
  struct Case {
    WeaponData::Name missing;
    const char* file;  // the file the fault is found in
  };
  // The catalogue holds the whole ladder and every box weapon but one.
  const Case cases[] = {
      {WeaponData::Name::AWP, "ArmsRace.json"},
      {WeaponData::Name::USP, "HungerGames.json"},
  };
  for (const Case& c : cases) {
    const std::string expected = "the item catalogue has no weapon " + std::string(NameOf(c.missing));
    SCOPED_TRACE(expected);
    ItemCatalogue catalogue;
    // Both lists go through here, so a weapon named twice is added once, and the withheld one is
    // skipped in whichever list it turns up.
    const auto add = [&](WeaponData::Name name) {
      const bool held = std::any_of(catalogue.weapons.begin(), catalogue.weapons.end(),
                                    [name](const auto& weapon) { return weapon->weaponName == name; });
      if (name == c.missing || held) return;
      catalogue.weapons.push_back(std::make_unique<WeaponData>());
      catalogue.weapons.back()->weaponName = name;
    };
    for (const WeaponData::Name name : shipped.armsRace->weapons) add(name);
    for (const WeaponData::Name name : shipped.hungerGames->weapons) add(name);
    try {
      LoadModeAssets(root_, &catalogue);
      ADD_FAILURE() << "a weapon the catalogue lacks loaded";
    } catch (const engine::ContentError& error) {
      const std::string what = error.what();
      EXPECT_TRUE(what.ends_with(expected)) << what;
      // The ending proves which weapon is missing, this search which file asked for it.
      EXPECT_NE(what.find(c.file), std::string::npos) << what;
    }
  }
}

}  // namespace
}  // namespace tavro::game::testing
