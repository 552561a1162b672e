/*
 * Builds one row of the equipment list: a game object carrying the element, its background and its
 * button, with child objects for the remaining widgets. The row remembers the id it was given, and
 * a tap passes that id to the equipment screen's SelectItem, so the row itself holds no selection
 * state.
 */
#include "game/economy/equipment_list_element.h"

#include <string>

#include "game/economy/equipment.h"
#include "game/economy/menu_sound.h"
#include "game/items/item.h"
#include "game/items/items_database.h"
#include "game/items/weapon_data.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"

namespace tavro::game {

// The row stores the addresses of weapon and skin without copying them, so both must outlive it. A
// null skin is accepted.
EquipmentListElement& EquipmentListElement::Create(engine::Device& device, engine::GameObject& parent, int id,
                                                   const WeaponData& weapon, const WeaponSkin* skin, bool available) {
  engine::GameObject& row = device.CreateObject("EquipmentListElement", &parent);
  auto& element = row.AddComponent<EquipmentListElement>();
  element.background = row.AddComponent<engine::Image>();
  element.button = row.AddComponent<engine::Button>();
  element.icon = device.CreateObject("icon", &row).AddComponent<engine::Image>();
  element.quality = device.CreateObject("quality", &row).AddComponent<engine::Image>();
  element.fade = device.CreateObject("fade", &row).AddComponent<engine::Image>();
  element.elementName = device.CreateObject("elementName", &row).AddComponent<engine::Text>();
  element.lockedPanel = device.CreateObject("lockedPanel", &row);
  element.currentId = id;
  element.isAvailable = available;
  element.weapon = &weapon;
  element.skin = skin;
  // Without a skin the icon, name and quality colour are left as the new widgets had them.
  if (skin != nullptr) {
    element.icon->SetSprite(skin->Icon());
    element.elementName->SetText(skin->Name());
    element.quality->SetColor(device.Get<ItemsDatabase>().GetQualityColor(skin->Quality()));
  }
  element.lockedPanel->SetActive(!available);
  // Locked entries take the tap too: a locked skin is previewed.
  element.tapped_ = element.button->onClick.Subscribe([&element] {
    // The screen is looked up at each tap; if there is none, the tap only makes its sound.
    PlayMenuButton(element.device());
    if (Equipment* screen = Equipment::Instance(element.device())) screen->SelectItem(element.currentId);
  });
  return element;
}

}  // namespace tavro::game
