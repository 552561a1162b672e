#pragma once

#include <memory>

#include "game/items/items_database.h"

namespace tavro::game::testing {

// A small weapon catalogue: AK47 (rifle), M4 (rifle), Glock and Deagle
// (pistols), Remington (pellet gun) and Kabar (knife), each with one skin.
std::shared_ptr<const ItemCatalogue> WeaponTestCatalogue();

}  // namespace tavro::game::testing
