/*
 * Turns the JSON files of an items folder into one shared, read-only ItemCatalogue.
 * LoadItemCatalogue refuses stray files, passes one CatalogueBuilder through the readers in turn,
 * compares the result with neighbouring content and has the builder finish it. The readers share
 * state through that builder: they fill its catalogue and hand it ownership of the items, while
 * the lists hold plain pointers to them. Weapons and characters must be read before cases, because
 * cases refer to their items by id. A bad entry throws, so a caller gets a complete catalogue or
 * none.
 */
#include "game/items/catalogue_content.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "game/items/catalogue_builder.h"
#include "game/items/catalogue_checks.h"
#include "game/items/weapon_content.h"
#include "platform/engine/content/content_error.h"
#include "platform/engine/content/content_reader.h"
#include "platform/engine/content/content_registry.h"

namespace tavro::game {
namespace {

using engine::ContentArray;
using engine::ContentObject;
using engine::ContentValue;

// Serves as the allow list of RejectUnknownFiles and as the file count the registered loader
// returns. Listing a new file here only permits it; it also needs its own read call in
// LoadItemCatalogue.
constexpr std::array<std::string_view, 5> kCatalogueFiles = {"weapons.json", "characters.json", "cases.json",
                                                             "qualities.json", "flags.json"};

// Keeps the weapons in file order, which decides what a search by class returns first.
void ReadWeapons(const ContentValue& root, CatalogueBuilder& builder) {
  const ContentObject object = root.AsObject();
  const ContentArray weapons = object.Array("weapons", 1);
  auto& catalogue = builder.Catalogue();
  for (std::size_t i = 0; i < weapons.Size(); ++i) {
    // The skins of this entry are already with the builder before the duplicate check below. That
    // needs no undoing, since a duplicate throws and ends the whole load.
    auto weapon = ReadWeapon(weapons[i], builder);
    // Lookups by name return the first record, so a second one would never be used.
    for (std::size_t j = 0; j < catalogue.weapons.size(); ++j) {
      // Every earlier entry was pushed, so j is also the index in the file: if entries 0 and 3
      // share a name, reading entry 3 stops at j = 0 and the error names /weapons/0.
      if (catalogue.weapons[j]->weaponName == weapon->weaponName) {
        // The entry is opened again to reach its weaponName value, so that the error points at
        // that member and not at the whole weapon.
        throw weapons[i]
            .AsObject()
            .Required("weaponName")
            .Error("weapon " + std::string(NameOf(weapon->weaponName)) + " is already described at /weapons/" +
                   std::to_string(j));
      }
    }
    catalogue.weapons.push_back(std::move(weapon));
  }
  // Has to follow the last read. It is given no list of names, so the reads before it are what
  // tell it which members are known.
  object.RejectUnknownMembers();
}

// Record picks the class that is built and type the tag stored in it, so the two must agree. Hats
// are the one part built as ClothesItem, because they carry a model of their own. A character may
// leave a part out.
template <class Record>
std::vector<const Record*> ReadClothes(const ContentObject& character, std::string_view part, CatalogueBuilder& builder,
                                       Item::ItemType type) {
  return character.OptionalArray(part).Map(
      [&](const ContentValue& value) { return builder.ReadRecord<Record>(value, type); });
}

// The texture a character's body takes when it is coloured in (a look, not an
// item anyone owns, so it has no id).
const ClothesSkin* ReadColoredBody(const ContentObject& object, CatalogueBuilder& builder) {
  // Filled by hand instead of through ReadRecord, so serverId, itemName and icon stay empty.
  // ItemsDatabase puts it in none of its lists; it is reached through the character's coloredBody.
  auto body = std::make_unique<ClothesSkin>();
  body->type = Item::ItemType::ClothesSkin;
  body->assetName = object.String("assetName");
  body->texture = object.String("texture");
  object.RejectUnknownMembers();
  return builder.Keep(std::move(body));
}

// The clothes are read into the builder first and the character is handed over last, when all its
// pointers are set.
const CharacterCustomization* ReadCharacter(const ContentValue& value, CatalogueBuilder& builder) {
  const ContentObject object = value.AsObject();
  auto character = std::make_unique<CharacterCustomization>();
  builder.ReadItemFields(object, *character, Item::ItemType::Character);
  character->model = object.String("model");
  character->hat = ReadClothes<ClothesItem>(object, "hat", builder, Item::ItemType::ClothesItem);
  character->skin = ReadClothes<ClothesSkin>(object, "skin", builder, Item::ItemType::ClothesSkin);
  character->body = ReadClothes<ClothesSkin>(object, "body", builder, Item::ItemType::ClothesSkin);
  character->pants = ReadClothes<ClothesSkin>(object, "pants", builder, Item::ItemType::ClothesSkin);
  character->shoes = ReadClothes<ClothesSkin>(object, "shoes", builder, Item::ItemType::ClothesSkin);
  character->dance = ReadClothes<ClothesSkin>(object, "dance", builder, Item::ItemType::ClothesSkin);
  // Without this member coloredBody stays null, so users of ColoredBody() must allow for that.
  if (object.Has("coloredBody")) character->coloredBody = ReadColoredBody(object.Object("coloredBody"), builder);
  object.RejectUnknownMembers();
  return builder.Keep(std::move(character));
}

void ReadCharacters(const ContentValue& root, CatalogueBuilder& builder) {
  const ContentObject object = root.AsObject();
  // The first character is every lookup's fallback, so there must be one.
  const ContentArray characters = object.Array("characters", 1);
  for (std::size_t i = 0; i < characters.Size(); ++i) {
    builder.Catalogue().characters.push_back(ReadCharacter(characters[i], builder));
  }
  object.RejectUnknownMembers();
}

// A case lists what it can hold by id; ids resolve against the whole
// catalogue once every case is read, so a case may show another case.
void ReadCases(const ContentValue& root, CatalogueBuilder& builder) {
  const ContentObject object = root.AsObject();
  const ContentArray cases = object.Array("cases");
  // Pairs each case with its ids, still unresolved, for the second pass. The pointer is non-const
  // because content is filled in later, while the catalogue's own list is const. It stays valid
  // when the unique_ptr moves to the builder, as the Case itself does not move.
  std::vector<std::pair<Case*, ContentArray>> contents;
  for (std::size_t i = 0; i < cases.Size(); ++i) {
    const ContentObject entry = cases[i].AsObject();
    auto box = std::make_unique<Case>();
    builder.ReadItemFields(entry, *box, Item::ItemType::Case);
    contents.emplace_back(box.get(), entry.Array("content"));
    entry.RejectUnknownMembers();
    builder.Catalogue().cases.push_back(builder.Keep(std::move(box)));
  }
  object.RejectUnknownMembers();
  // Second pass: if the first case lists the id of the second, that case has been read by now and
  // is found.
  for (auto& [box, ids] : contents) {
    for (std::size_t i = 0; i < ids.Size(); ++i) {
      const std::string id = ids[i].AsString();
      const Item* item = builder.Find(id);
      if (item == nullptr) throw ids[i].Error("no item with id \"" + id + "\" in the item catalogue");
      // Keeps the order of the file, and an id listed twice appears twice.
      box->content.push_back(item);
    }
  }
}

// Nothing here asks for every grade: GetQualityColor answers white for one that is left out, and
// uses the first entry if a grade is listed twice.
void ReadQualities(const ContentValue& root, ItemCatalogue& catalogue) {
  const ContentObject object = root.AsObject();
  catalogue.itemQualitys = object.Array("itemQualitys").Map([](const ContentValue& value) {
    const ContentObject entry = value.AsObject();
    ItemCatalogue::ItemQuality quality{entry.Enum("name", kQualityNames), entry.Colour("color")};
    entry.RejectUnknownMembers();
    return quality;
  });
  object.RejectUnknownMembers();
}

// The order of the entries is data. Adding a flag at the end keeps existing indices, while
// inserting one earlier shifts those after it.
void ReadFlags(const ContentValue& root, Localization& localization) {
  const ContentObject object = root.AsObject();
  // A room's language is an index into these; the first is the fallback.
  localization.flags = object.Array("flags", 1).Map([](const ContentValue& value) {
    const ContentObject entry = value.AsObject();
    Localization::Flag flag{entry.String("name"), entry.String("sprite")};
    entry.RejectUnknownMembers();
    return flag;
  });
  object.RejectUnknownMembers();
}

// A file the loader does not know would be silently left out of the catalogue.
void RejectUnknownFiles(const std::filesystem::path& folder) {
  for (const auto& file : engine::ContentFilesIn(folder)) {
    const std::string name = file.filename().string();
    // Compares the full file name exactly, so "Weapons.json" is refused.
    if (std::find(kCatalogueFiles.begin(), kCatalogueFiles.end(), name) == kCatalogueFiles.end()) {
      throw engine::ContentError(file.string(), "/",
                                 "not a file of the item catalogue (weapons, characters, cases, qualities, flags)");
    }
  }
}

// Either neighbour may be absent, in which case its check is skipped and the items still load.
void CheckNeighbours(const std::filesystem::path& folder, const CatalogueBuilder& builder) {
  // The folder must come without a trailing separator: the parent of content/items is content, but
  // the parent of content/items/ is content/items.
  const std::filesystem::path root = folder.parent_path();
  const auto serverCatalogue = root / "server" / "catalog.json";
  if (std::filesystem::is_regular_file(serverCatalogue)) {
    CheckAgainstServerCatalogue(builder, engine::ReadContentFile(serverCatalogue));
  }
  const auto modes = root / "modes";
  if (std::filesystem::is_directory(modes)) {
    for (const auto& file : engine::ContentFilesIn(modes)) {
      CheckRoleWeapons(builder.Catalogue(), engine::ReadContentFile(file));
    }
  }
}

}  // namespace

std::shared_ptr<const ItemCatalogue> LoadItemCatalogue(const std::filesystem::path& folder) {
  RejectUnknownFiles(folder);
  CatalogueBuilder builder;
  ReadWeapons(engine::ReadContentFile(folder / "weapons.json"), builder);
  ReadCharacters(engine::ReadContentFile(folder / "characters.json"), builder);
  ReadCases(engine::ReadContentFile(folder / "cases.json"), builder);
  ReadQualities(engine::ReadContentFile(folder / "qualities.json"), builder.Catalogue());
  ReadFlags(engine::ReadContentFile(folder / "flags.json"), builder.Catalogue().localization);
  // Runs once everything is read and before Finish, because the server check needs the builder and
  // not just the catalogue.
  CheckNeighbours(folder, builder);
  return builder.Finish();
}

void RegisterItemsContentLoader(engine::ContentRegistry& registry) {
  // The count returned is 5, the item files alone, even when server and mode files were also read
  // for the checks.
  registry.Register("items", [](const std::filesystem::path& folder, engine::LoadedContent& loaded) {
    loaded.Set<ItemCatalogue>(LoadItemCatalogue(folder));
    return kCatalogueFiles.size();
  });
}

}  // namespace tavro::game
