/*
 * Builds one row of the inventory list and lets its selection colour be changed. The quality
 * colour is set once on the background, while the selection colour goes to the separate fade
 * image, so selecting a row does not disturb its quality colour.
 */
#include "game/economy/inventory_list_element.h"

#include "game/items/item.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"

namespace tavro::game {

// The item is kept by address and must outlive the row. The button has no handler yet; the
// inventory subscribes to it after creation.
InventoryListElement& InventoryListElement::Create(engine::Device& device, engine::GameObject& parent, int id,
                                                   const Item& item, const glm::vec4& qualityColor) {
  engine::GameObject& row = device.CreateObject("InventoryListElement", &parent);
  auto& element = row.AddComponent<InventoryListElement>();
  element.background = row.AddComponent<engine::Image>();
  element.button = row.AddComponent<engine::Button>();
  element.fade = device.CreateObject("fade", &row).AddComponent<engine::Image>();
  element.icon = device.CreateObject("icon", &row).AddComponent<engine::Image>();
  element.currentId = id;
  element.elementItem = &item;
  element.background->SetColor(qualityColor);
  element.icon->SetSprite(item.Icon());
  return element;
}

void InventoryListElement::SetSelectionColor(const glm::vec4& color) {
  if (fade) fade->SetColor(color);
}

}  // namespace tavro::game
