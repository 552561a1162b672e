/*
 * Checks the shipped item catalogue against fixed facts about its weapons, and checks how the
 * loader reports damaged content. For the latter a fixture copies the items, the modes and the
 * server catalogue to a scratch root, where a test changes a file, loads the whole catalogue and
 * compares the error text exactly. The expected messages carry list positions taken from the
 * shipped files, so some additions to that content also mean updating this test. Another test
 * confirms that a device of the simulation harness exposes the harness's own catalogue through its
 * items database.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apps/tavro/sim/harness.h"
#include "apps/tavro/sim/sim_device.h"
#include "game/items/catalogue_content.h"
#include "game/items/items_database.h"
#include "items_test_support.h"
#include "platform/engine/content/content_error.h"
#include "platform/engine/content/content_registry.h"
#include "platform/engine/device.h"

namespace tavro::game::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

TEST(CatalogueContentTest, TheShippedWeaponsAreCompleteAndBehaveByKind) {
  const auto catalogue = ShippedCatalogue();
  std::set<WeaponData::Name> names;
  std::set<std::string> texts;
  for (const auto& weapon : catalogue->weapons) {
    SCOPED_TRACE(std::string(NameOf(weapon->weaponName)));
    names.insert(weapon->weaponName);
    texts.insert(weapon->firstPerson.weaponName);
    const bool melee = weapon->weaponClass == WeaponData::Class::Melee;
    // Three separate fields mark a weapon as a knife, and they have to agree in both directions: a
    // melee weapon with a gun's type fails, and so does a gun with the knife type.
    EXPECT_EQ(melee, weapon->firstPerson.gunType == GunType::KNIFE);
    EXPECT_EQ(melee, weapon->weaponType == WeaponData::Type::Knife);
  }
  // Sets drop repeats, so these two checks count distinct values: among 16 weapons, two sharing a
  // text would leave 15.
  EXPECT_EQ(names.size(), 16u);
  EXPECT_EQ(texts.size(), 16u) << "kill messages tell the weapons apart";

  const auto& awp = catalogue->weapons[4]->firstPerson;
  EXPECT_EQ(catalogue->weapons[4]->weaponName, WeaponData::Name::AWP);
  EXPECT_EQ(awp.zoomType, ZoomType::Scope);
  EXPECT_TRUE(awp.singleFire);
  // The database is a temporary that is gone after this statement. The pointer is still read
  // below, so it has to lead into the catalogue, which the local shared pointer keeps alive.
  const auto* remington = ItemsDatabase(catalogue).GetWeapon(WeaponData::Name::Remington);
  EXPECT_EQ(remington->firstPerson.gunType, GunType::SHOTGUN);
  EXPECT_GT(remington->firstPerson.shotGun.fractions, 1);
  EXPECT_EQ(ItemsDatabase(catalogue).GetWeapon(WeaponData::Name::AUG)->firstPerson.zoomType, ZoomType::Calimator);
  EXPECT_EQ(catalogue->localization.flags.size(), 4u);
}

TEST(CatalogueContentTest, EveryRealDeviceHasAnItemsDatabase) {
  sim::HarnessOptions options;
  options.contentRoot = ContentDir();
  sim::Harness harness(options);
  engine::Device& device = harness.AddDevice("A", 0).Device();
  engine::Device::Scope scope(device);
  EXPECT_EQ(ItemsDatabase::Current().Weapons().size(), 16u);
  // Addresses are compared, so an equal copy of the catalogue would not pass.
  EXPECT_EQ(&ItemsDatabase::Current().Catalogue(), harness.Content().Find<ItemCatalogue>().get());
}

// The catalogue with its neighbours copied to a scratch content root, so a
// case can break one file.
class BrokenCatalogueTest : public ::testing::Test {
 protected:
  BrokenCatalogueTest() {
    // Without the recursive option fs::copy takes the files directly inside the directory and
    // leaves out its subdirectories.
    fs::copy(ContentDir() / "items", Root() / "items");
    fs::copy(ContentDir() / "modes", Root() / "modes");
    // A single file goes in here, and copying a file does not create its parent directory.
    fs::create_directories(Root() / "server");
    fs::copy(ContentDir() / "server" / "catalog.json", Root() / "server" / "catalog.json");
  }

  fs::path Root() const { return dir_.path(); }

  void Edit(const std::string& file, const std::function<void(Json&)>& edit) const {
    // The input stream is a temporary, closed before the file is opened again for writing. The
    // output stream below is one too, so the new text is written out by the time Edit returns and
    // a load can follow at once.
    Json json = Json::parse(std::ifstream(Root() / file));
    edit(json);
    std::ofstream(Root() / file) << json.dump(2);
  }

  // The error text with the scratch root written as "{root}".
  std::string LoadError() const {
    try {
      LoadItemCatalogue(Root() / "items");
    } catch (const engine::ContentError& error) {
      std::string text = error.what();
      const std::string root = Root().string() + "/";
      // The search starts over after each replacement and ends because the marker does not contain
      // the root. A message about /tmp/x/items/cases.json comes out as {root}items/cases.json,
      // slash included, whatever the scratch directory is called.
      for (auto at = text.find(root); at != std::string::npos; at = text.find(root))
        text.replace(at, root.size(), "{root}");
      return text;
    }
    return "no error";
  }

  TempDir dir_;
};

// The baseline for the cases below: if the untouched copy failed to load, their messages would say
// nothing about the fault put in.
TEST_F(BrokenCatalogueTest, TheCopiedContentLoads) { EXPECT_EQ(LoadError(), "no error"); }

TEST_F(BrokenCatalogueTest, EachFaultNamesItsFileAndMember) {
  struct Case {
    const char* what;
    const char* file;
    std::function<void(Json&)> breakIt;
    const char* message;
  };
  const auto weapon = [](Json& j, int index) -> Json& { return j["weapons"][index]; };
  const std::vector<Case> cases = {
      {"unknown weapon name", "items/weapons.json", [&](Json& j) { weapon(j, 0)["weaponName"] = "AK74"; },
       "{root}items/weapons.json: /weapons/0/weaponName: unknown weapon name \"AK74\""},
      {"weapon described twice", "items/weapons.json", [&](Json& j) { weapon(j, 2)["weaponName"] = "AK47"; },
       "{root}items/weapons.json: /weapons/2/weaponName: weapon AK47 is already described at /weapons/0"},
      {"negative reload time", "items/weapons.json",
       [&](Json& j) { weapon(j, 1)["firstPerson"]["machineGun"]["reloadTime"] = -1; },
       "{root}items/weapons.json: /weapons/1/firstPerson/machineGun/reloadTime: a time must not be negative, got -1"},
      {"negative knife time", "items/weapons.json",
       [&](Json& j) { weapon(j, 11)["firstPerson"]["knife"]["fireRate"] = -0.5; },
       "{root}items/weapons.json: /weapons/11/firstPerson/knife/fireRate: a time must not be negative, got -0.5"},
      {"empty shotgun magazine", "items/weapons.json",
       [&](Json& j) { weapon(j, 6)["firstPerson"]["shotGun"]["bulletsPerClip"] = 0; },
       "{root}items/weapons.json: /weapons/6/firstPerson/shotGun/bulletsPerClip: a magazine must hold at least 1 "
       "round, got 0"},
      {"settings of another gun type", "items/weapons.json",
       [&](Json& j) { weapon(j, 11)["firstPerson"]["machineGun"] = Json::object(); },
       "{root}items/weapons.json: /weapons/11/firstPerson/machineGun: unknown member"},
      {"weapon without skins", "items/weapons.json", [&](Json& j) { weapon(j, 3)["skins"] = Json::array(); },
       "{root}items/weapons.json: /weapons/3/skins: a weapon needs at least one skin (the first is its standard "
       "look)"},
      {"id used twice", "items/weapons.json", [&](Json& j) { weapon(j, 1)["skins"][1]["serverId"] = "AK47_Default"; },
       "{root}items/weapons.json: /weapons/1/skins/1/serverId: id \"AK47_Default\" is already used at "
       "{root}items/weapons.json: /weapons/0/skins/0/serverId"},
      {"case holding an unknown skin", "items/cases.json", [](Json& j) { j["cases"][0]["content"][2] = "M4_Rainbow"; },
       "{root}items/cases.json: /cases/0/content/2: no item with id \"M4_Rainbow\" in the item catalogue"},
      {"client id the server lacks", "items/weapons.json",
       [&](Json& j) {
         // A full copy under a new id, so the id is the one thing wrong with it. Position 7 in the
         // message follows from the seven shipped skins, 0 to 6, and moves when this weapon gains
         // another.
         Json skin = weapon(j, 0)["skins"][1];
         skin["serverId"] = "AK47_Rainbow";
         weapon(j, 0)["skins"].push_back(skin);
       },
       "{root}items/weapons.json: /weapons/0/skins/7/serverId: the server catalogue {root}server/catalog.json has no "
       "item \"AK47_Rainbow\""},
      {"server cosmetic the client lacks", "server/catalog.json",
       [](Json& j) {
         // Appended behind the 142 shipped entries, which gives the /items/142 in the message;
         // adding an item to the server catalogue moves it.
         j["items"].push_back({{"itemId", "M4_Gold"}, {"class", "WeaponSkin"}, {"quality", "Rare"}});
       },
       "{root}server/catalog.json: /items/142/itemId: the item catalogue has no item \"M4_Gold\" to draw it with"},
      {"kind differs from the server's", "server/catalog.json", [](Json& j) { j["items"][0]["class"] = "Case"; },
       "{root}items/weapons.json: /weapons/1/skins/0/serverId: \"M4_Default\" is a WeaponSkin here but a Case in "
       "{root}server/catalog.json"},
      {"quality differs from the server's", "items/characters.json",
       [](Json& j) { j["characters"][0]["hat"][1]["quality"] = "Covert"; },
       "{root}items/characters.json: /characters/0/hat/1/serverId: \"Guy_Hat_Beanie\" is of quality Covert here but "
       "Industrial in {root}server/catalog.json"},
      {"role weapon that is no weapon", "modes/Murder.json",
       [](Json& j) { j["teams"][1]["roles"][0]["weapons"][0] = "Revolver"; },
       "{root}modes/Murder.json: /teams/1/roles/0/weapons/0: unknown weapon name \"Revolver\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = Root() / c.file;
    // Read before the edit and written back after the check, so each case starts from intact files
    // and shows one fault. The check is an EXPECT, which lets the restore run even after a
    // mismatch.
    const std::string original = [&] {
      std::ifstream in(file);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    Edit(c.file, c.breakIt);
    EXPECT_EQ(LoadError(), c.message);
    std::ofstream(file) << original;
  }
}

TEST_F(BrokenCatalogueTest, AFileTheCatalogueDoesNotReadIsRefused) {
  // The content is valid JSON, so the file's name alone is the reason for the refusal.
  std::ofstream(Root() / "items" / "knives.json") << "{}";
  EXPECT_EQ(LoadError(),
            "{root}items/knives.json: /: not a file of the item catalogue (weapons, characters, cases, qualities, "
            "flags)");
}

TEST_F(BrokenCatalogueTest, ServerOnlyItemsNeedNoClientRecord) {
  // The counterpart of the M4_Gold case: a WeaponSkin without a client record is an error, while a
  // Bundle without one loads.
  Edit("server/catalog.json", [](Json& j) {
    j["items"].push_back({{"itemId", "gold_pack"}, {"class", "Bundle"}, {"quality", "Custom"}});
  });
  EXPECT_EQ(LoadError(), "no error");
}

}  // namespace
}  // namespace tavro::game::testing
