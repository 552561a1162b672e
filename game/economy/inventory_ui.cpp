/*
 * Builds the inventory screen's widgets as a tree under one panel and registers each by name.
 * Parents are created before their children because each child needs its parent's object.
 * Visibility follows that tree: hiding a panel hides what is inside it.
 */
#include "game/economy/inventory_ui.h"

#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

InventoryUI& InventoryUI::Create(engine::GameObject& screen) {
  auto& ui = screen.AddComponent<InventoryUI>();
  auto& widgets = engine::WidgetRegistry::On(screen);
  engine::GameObject& panel = widgets.AddObject("inventoryPanel");
  ui.inventoryPanel = panel;
  ui.panelItemsList = widgets.AddObject("panelItemsList", &panel);
  // Rows are created under this object, so they disappear with panelItemsList while the filters
  // are open.
  ui.inventoryRoot = widgets.AddObject("inventoryRoot", ui.panelItemsList.Get());
  ui.inventoryCount = widgets.Add<engine::Text>("inventoryCount", &panel);
  ui.panelFilters = widgets.AddObject("panelFilters", &panel);
  ui.panelFiltersInfo = widgets.AddObject("panelFiltersInfo", &panel);
  ui.panelNoItemsCentral = widgets.AddObject("panelNoItemsCentral", &panel);
  ui.panelNoItemsRight = widgets.AddObject("panelNoItemsRight", &panel);
  // The action button sits in this panel along with the item's details, so an empty list hides the
  // button too.
  engine::GameObject& info = widgets.AddObject("panelItemInfo", &panel);
  ui.panelItemInfo = info;
  ui.itemName = widgets.Add<engine::Text>("itemName", &info);
  ui.itemQuality = widgets.Add<engine::Text>("itemQuality", &info);
  ui.itemType = widgets.Add<engine::Text>("itemType", &info);
  ui.itemQualityIcon = widgets.Add<engine::Image>("itemQualityIcon", &info);
  ui.itemIcon = widgets.Add<engine::Image>("itemIcon", &info);
  ui.itemButton = widgets.Add<engine::Button>("itemButton", &info);
  ui.itemButtonName = widgets.Add<engine::Text>("itemButtonName", &ui.itemButton->gameObject());
  // The filters and the two empty-list panels start hidden. The list and the info panel stay
  // active until the first draw decides about the info panel.
  ui.panelFilters->SetActive(false);
  ui.panelFiltersInfo->SetActive(false);
  ui.panelNoItemsCentral->SetActive(false);
  ui.panelNoItemsRight->SetActive(false);
  return ui;
}

}  // namespace tavro::game
