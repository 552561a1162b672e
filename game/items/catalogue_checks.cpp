/*
 * Compares loaded content with two other sources, the server's item catalogue and a mode's role
 * weapons, and throws at the first mismatch. Each error is raised on the content value concerned,
 * so it leads to the entry to look at. The server comparison runs both ways and needs a builder
 * that has already read its items.
 */
#include "game/items/catalogue_checks.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "game/items/catalogue_builder.h"
#include "platform/engine/content/content_reader.h"

namespace tavro::game {
namespace {

using engine::ContentArray;
using engine::ContentObject;
using engine::ContentValue;

// The client kind of a server class; none for server-only classes.
std::optional<Item::ItemType> DrawnKind(const std::string& serverClass) {
  // Uses the table NameOf reads, so "Case" gives ItemType::Case and a class not listed there gives
  // none.
  for (const auto& entry : kItemTypeNames) {
    if (entry.name == serverClass) return entry.value;
  }
  return std::nullopt;
}

// What the server says of an item; quality stays empty when its entry states none.
struct ServerItem {
  std::string serverClass;
  std::optional<Item::QualityName> quality;
};

}  // namespace

void CheckAgainstServerCatalogue(const CatalogueBuilder& builder, const ContentValue& serverCatalogue) {
  const ContentArray items = serverCatalogue.AsObject().Array("items");
  const std::string& serverFile = serverCatalogue.File();
  std::map<std::string, ServerItem, std::less<>> server;
  for (std::size_t i = 0; i < items.Size(); ++i) {
    const ContentObject item = items[i].AsObject();
    const std::string id = item.String("itemId");
    ServerItem entry{item.String("class"), std::nullopt};
    if (const auto quality = item.Optional("quality")) entry.quality = quality->AsEnum(kQualityNames);
    // If an id is repeated, emplace keeps the first entry, and the comparisons below use that one.
    server.emplace(id, entry);
  }

  // First direction: each item read here must exist on the server with the same class and, where
  // stated, the same quality.
  for (const auto& origin : builder.Origins()) {
    const std::string& id = origin.item->serverId;
    const auto found = server.find(id);
    if (found == server.end()) {
      throw origin.serverId.Error("the server catalogue " + serverFile + " has no item \"" + id + "\"");
    }
    const std::string_view kind = NameOf(origin.item->type);
    if (found->second.serverClass != kind) {
      throw origin.serverId.Error("\"" + id + "\" is a " + std::string(kind) + " here but a " +
                                  found->second.serverClass + " in " + serverFile);
    }
    // An item without a server quality passes with whatever quality it has here. If the server
    // says "Covert" and the record says "Rare", this throws.
    if (found->second.quality && *found->second.quality != origin.item->quality) {
      throw origin.serverId.Error("\"" + id + "\" is of quality " + std::string(NameOf(origin.item->quality)) +
                                  " here but " + std::string(NameOf(*found->second.quality)) + " in " + serverFile);
    }
  }

  // Second direction: a server item of a drawable class needs a record here. Server-only classes
  // are skipped, and the error now lies in the server's file, since there is no local record to
  // point to.
  for (std::size_t i = 0; i < items.Size(); ++i) {
    const ContentObject item = items[i].AsObject();
    const std::string id = item.String("itemId");
    if (DrawnKind(item.String("class")) && builder.Find(id) == nullptr) {
      throw item.Required("itemId").Error("the item catalogue has no item \"" + id + "\" to draw it with");
    }
  }
}

void CheckRoleWeapons(const ItemCatalogue& catalogue, const ContentValue& modeRecord) {
  const ContentArray teams = modeRecord.AsObject().Array("teams");
  for (std::size_t t = 0; t < teams.Size(); ++t) {
    const ContentArray roles = teams[t].AsObject().Array("roles");
    for (std::size_t r = 0; r < roles.Size(); ++r) {
      // A role may leave its weapons out, so the array is read as optional.
      const ContentArray weapons = roles[r].AsObject().OptionalArray("weapons");
      for (std::size_t w = 0; w < weapons.Size(); ++w) {
        const std::string text = weapons[w].AsString();
        const auto name = ParseWeaponName(text);
        // Two separate failures: text that is no weapon name at all, and below, a valid name for
        // which the catalogue holds no weapon. The search compares parsed names, not the text.
        if (!name) throw weapons[w].Error("unknown weapon name \"" + text + "\"");
        const bool inCatalogue = std::any_of(catalogue.weapons.begin(), catalogue.weapons.end(),
                                             [&](const auto& weapon) { return weapon->weaponName == *name; });
        if (!inCatalogue) throw weapons[w].Error("the item catalogue has no weapon " + text);
      }
    }
  }
}

}  // namespace tavro::game
