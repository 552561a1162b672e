#pragma once

namespace tavro::engine {
class ContentValue;
}

namespace tavro::game {

class CatalogueBuilder;
struct ItemCatalogue;

// The backend knows items by id only, so both sides must agree: every
// catalogue id exists on the server as an item of the same kind and quality,
// and every server item the client has to draw (weapon skins, clothes,
// characters, cases; not bundles or badges) exists in the catalogue.
void CheckAgainstServerCatalogue(const CatalogueBuilder& builder, const engine::ContentValue& serverCatalogue);

// Every weapon a role of this mode record is given names a weapon of the
// catalogue; the weapon manager would silently create nothing otherwise.
void CheckRoleWeapons(const ItemCatalogue& catalogue, const engine::ContentValue& modeRecord);

}  // namespace tavro::game
