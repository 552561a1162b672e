#include "game/economy/equipment_scene.h"

#include "game/economy/customization.h"
#include "game/economy/equipment.h"
#include "game/economy/menu_camera.h"
#include "game/items/items_database.h"
#include "platform/engine/device.h"

namespace tavro::game {

void BuildEquipmentObjects(engine::Device& device, engine::GameObject& root) {
  // Both screens draw the catalogue; a device without one shows neither.
  if (device.Find<ItemsDatabase>() == nullptr) return;
  MenuCamera::Create(device, &root);
  Equipment::Create(device, &root);
  Customization::Create(device, &root);
}

}  // namespace tavro::game
