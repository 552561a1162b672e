#pragma once

#include <filesystem>
#include <memory>

#include "game/items/items_database.h"

namespace tavro::engine {
class ContentRegistry;
}

namespace tavro::game {

// Reads the item catalogue from its folder (content/items: weapons.json,
// characters.json, cases.json, qualities.json, flags.json) and checks it
// against its neighbours in the same content root: the server catalogue
// (server/catalog.json) and the role weapons of the mode records (modes/),
// each when present. Throws engine::ContentError naming the file and member
// at fault.
std::shared_ptr<const ItemCatalogue> LoadItemCatalogue(const std::filesystem::path& folder);

// Adds the "items" family to a content registry; its result is the
// ItemCatalogue every device's ItemsDatabase is built on. Programs call it
// once at start, before loading content.
void RegisterItemsContentLoader(engine::ContentRegistry& registry);

}  // namespace tavro::game
