#pragma once

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class GameObject;
class Image;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// The inventory screen's widgets, each registered on the screen under its
// field name. `craftButton` sits in the contract's craft panel and
// `backButton` leaves the contract for the list.
class InventoryUI : public engine::Component {
 public:
  engine::Handle<engine::GameObject> inventoryPanel;
  engine::Handle<engine::GameObject> inventoryRoot;
  engine::Handle<engine::Text> inventoryCount;
  engine::Handle<engine::GameObject> panelFilters;
  engine::Handle<engine::GameObject> panelItemsList;
  engine::Handle<engine::GameObject> panelNoItemsCentral;
  engine::Handle<engine::GameObject> panelNoItemsRight;
  engine::Handle<engine::GameObject> panelFiltersInfo;
  engine::Handle<engine::GameObject> panelItemInfo;
  engine::Handle<engine::Text> itemName;
  engine::Handle<engine::Text> itemQuality;
  engine::Handle<engine::Text> itemType;
  engine::Handle<engine::Image> itemQualityIcon;
  engine::Handle<engine::Image> itemIcon;
  engine::Handle<engine::Text> itemButtonName;
  engine::Handle<engine::Button> itemButton;
  engine::Handle<engine::Button> craftButton;
  engine::Handle<engine::Button> backButton;

  // Builds the list's widgets on `screen`; the contract adds craftButton and backButton.
  static InventoryUI& Create(engine::GameObject& screen);
};

}  // namespace tavro::game
