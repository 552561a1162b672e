/*
 * Builds a cell of the case reel with its image and text children, then fills it with an item on
 * demand. Create only makes the widgets; the cell shows nothing of an item until Setup runs, which
 * may be repeated to reuse the cell.
 */
#include "game/economy/case_element.h"

#include "game/items/item.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"

namespace tavro::game {

CaseElement& CaseElement::Create(engine::Device& device, engine::GameObject& parent, const char* objectName) {
  engine::GameObject& cell = device.CreateObject(objectName, &parent);
  auto& element = cell.AddComponent<CaseElement>();
  // The background is drawn by the cell's own object, while the other widgets are children of it.
  element.background = cell.AddComponent<engine::Image>();
  element.rarity = device.CreateObject("rarity", &cell).AddComponent<engine::Image>();
  element.icon = device.CreateObject("icon", &cell).AddComponent<engine::Image>();
  element.name = device.CreateObject("name", &cell).AddComponent<engine::Text>();
  return element;
}

void CaseElement::Setup(const Item& shown, const glm::vec4& qualityColor) {
  // Only the address is kept, so the item must outlive its use by this cell.
  item = &shown;
  if (name) name->SetText(shown.Name());
  if (icon) icon->SetSprite(shown.Icon());
  if (rarity) rarity->SetColor(qualityColor);
  if (background) background->SetColor(qualityColor);
}

}  // namespace tavro::game
