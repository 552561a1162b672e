/*
 * Builds one row for an item and turns a tap on it into a selection on the customization screen.
 * The row keeps the index it was given, and the tap handler looks up the screen at that moment and
 * passes the index to SelectItem.
 */
#include "game/economy/customization_list_element.h"

#include "game/economy/customization.h"
#include "game/economy/menu_sound.h"
#include "game/items/item.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"

namespace tavro::game {

CustomizationListElement& CustomizationListElement::Create(engine::Device& device, engine::GameObject& parent, int id,
                                                           const Item& item, bool available) {
  engine::GameObject& row = device.CreateObject("CustomizationListElement", &parent);
  auto& element = row.AddComponent<CustomizationListElement>();
  element.background = row.AddComponent<engine::Image>();
  element.button = row.AddComponent<engine::Button>();
  element.icon = device.CreateObject("icon", &row).AddComponent<engine::Image>();
  element.fade = device.CreateObject("fade", &row).AddComponent<engine::Image>();
  element.lockedPanel = device.CreateObject("lockedPanel", &row);
  element.currentId = id;
  element.isAvailable = available;
  // The row points at the caller's item without owning it, so the item must outlive the row.
  element.item = &item;
  element.icon->SetSprite(item.Icon());
  element.lockedPanel->SetActive(!available);
  element.tapped_ = element.button->onClick.Subscribe([&element] {
    // Tested before the sound, so a locked row stays silent as well as unselectable.
    if (!element.isAvailable) return;
    PlayMenuButton(element.device());
    if (Customization* screen = Customization::Instance(element.device())) screen->SelectItem(element.currentId);
  });
  return element;
}

}  // namespace tavro::game
