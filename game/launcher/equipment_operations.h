#pragma once

namespace tavro::game {

class OperationRegistry;

// The equipment and customization screens' operations for scripts, e.g.
// "Equipment.SelectSkin" with a skin's item id.
void RegisterEquipmentOperations(OperationRegistry& registry);

}  // namespace tavro::game
