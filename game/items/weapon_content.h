#pragma once

#include <memory>

#include "game/items/weapon_data.h"

namespace tavro::engine {
class ContentValue;
}

namespace tavro::game {

class CatalogueBuilder;

// Reads one weapon record with its skins and first-person numbers; throws
// engine::ContentError naming the member at fault.
std::unique_ptr<WeaponData> ReadWeapon(const engine::ContentValue& value, CatalogueBuilder& builder);

}  // namespace tavro::game
