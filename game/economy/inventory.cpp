/*
 * Shows the owned items as a list, keeps track of the selected one and sends the action button to
 * the case or crafting screen. Opening the screen loads the items and calls DrawItemsList, which
 * rebuilds the rows and selects the first; a tap on a row goes to SelectInventoryItem, which fills
 * the info panel. A row's index is also its position in the owned items at the time of drawing,
 * and currentSelectedItem relies on that. The action button checks that the two still agree before
 * it uses the index.
 */
#include "game/economy/inventory.h"

#include <string>

#include <fmt/format.h>

#include "game/account/backend.h"
#include "game/economy/cases.h"
#include "game/economy/contract.h"
#include "game/economy/inventory_list_element.h"
#include "game/economy/inventory_ui.h"
#include "game/economy/launcher_panels.h"
#include "game/items/catalogue_builder.h"
#include "game/items/item.h"
#include "game/items/items_database.h"
#include "game/lobby/launcher_palette.h"
#include "game/match/translate_key.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"

namespace tavro::game {

Inventory& Inventory::Create(engine::Device& device, engine::GameObject& parent) {
  engine::GameObject& root = device.CreateObject("Inventory", &parent);
  // Inactive until opened: the screen listens for inventory loads only while shown.
  root.SetActive(false);
  auto& inventory = root.AddComponent<Inventory>();
  // The widgets must exist before the contract is created, since it receives them and adds its own
  // buttons to them.
  InventoryUI& ui = InventoryUI::Create(root);
  inventory.ui = ui;
  inventory.cases = Cases::Create(device, root);
  inventory.contract = Contract::Create(device, root, ui);
  inventory.buttons_.push_back(ui.itemButton->onClick.Subscribe([&inventory] { inventory.InvetoryActionButton(); }));
  LauncherPanels::RegisterScreen(device, LauncherPanel::Inventory, inventory, &Inventory::OpenInventory,
                                 &Inventory::CloseInventory);
  return inventory;
}

Inventory* Inventory::Instance(engine::Device& device) { return device.world().FindObjectOfType<Inventory>(true); }

void Inventory::OnEnable() {
  // The owned items have already followed the load (the device's follower
  // subscribed first, when the device was set up): only the list is redrawn.
  inventoryLoaded_ = device().messages().Subscribe("OnCompleteLoadInventory", [this] { RedrawIfShown(); });
}

void Inventory::OnDisable() { inventoryLoaded_.Reset(); }

// Activating the object comes first so that the load subscription is in place before the items are
// loaded. The contract panel is closed so that the screen opens on the list, and the drawing comes
// last so that it uses the refreshed items.
void Inventory::OpenInventory() {
  gameObject().SetActive(true);
  if (contract) contract->CloseContractPanel();
  ItemsDatabase::Current().LoadMyItems();
  DrawItemsList();
}

void Inventory::CloseInventory() { gameObject().SetActive(false); }

void Inventory::LoadMyItems() {
  ItemsDatabase::Current().LoadMyItems();
  RedrawIfShown();
}

// This tests the panel's own flag, which CloseInventory does not change: it deactivates the
// screen's root instead.
void Inventory::RedrawIfShown() {
  if (ui && ui->inventoryPanel && ui->inventoryPanel->activeSelf()) DrawItemsList();
}

// Rebuilds the list from nothing instead of updating it, so the earlier selection is lost and the
// first item becomes selected. With three owned items the rows get ids 0, 1 and 2 and the counter
// reads "3 / 3".
void Inventory::DrawItemsList() {
  if (!ui) return;
  for (const auto& element : itemsElements) {
    if (element) device().Destroy(element->gameObject());
  }
  itemsElements.clear();
  elementButtons_.clear();
  // Cleared before the new rows exist, so that SelectInventoryItem does not take an index from the
  // old list for a row of the new one.
  currentSelectedItem = -1;
  const ItemsDatabase& items = ItemsDatabase::Current();
  const auto& mine = items.MyItems();
  std::vector<engine::WidgetRef> buttons;
  for (std::size_t i = 0; i < mine.size(); ++i) {
    const int id = static_cast<int>(i);
    auto& element = InventoryListElement::Create(device(), *ui->inventoryRoot, id, *mine[i],
                                                 items.GetQualityColor(mine[i]->Quality()));
    element.SetSelectionColor(LauncherPalette::deselectedMenuColor);
    itemsElements.emplace_back(element);
    buttons.emplace_back(element.button);
    // The id is captured by value, so each row keeps its own number after the loop has moved on.
    elementButtons_.push_back(element.button->onClick.Subscribe([this, id] { SelectInventoryItem(id); }));
  }
  // Registered again at each redraw because the previous buttons were destroyed with their rows.
  // An empty list registers an empty array.
  engine::WidgetRegistry::On(gameObject()).RegisterArray("itemsElements", buttons);
  const bool any = !itemsElements.empty();
  SetActive(ui->panelItemInfo, any);
  SetActive(ui->panelNoItemsCentral, !any);
  SetActive(ui->panelNoItemsRight, !any);
  if (any) {
    SelectInventoryItem(0);
  } else if (cases) {
    // With no items nothing gets selected, so odds left from an earlier case have to be hidden
    // here.
    cases->HideOdds();
  }
  // The filters select nothing: every owned item is listed.
  if (ui->inventoryCount) ui->inventoryCount->SetText(fmt::format("{} / {}", itemsElements.size(), mine.size()));
}

// An index outside the list, or one whose row is gone, leaves the current selection as it was:
// with three rows, -1 and 3 are both ignored.
void Inventory::SelectInventoryItem(int itemId) {
  if (itemId < 0 || static_cast<std::size_t>(itemId) >= itemsElements.size() || !itemsElements[itemId]) return;
  // The old row loses its highlight before the new one gains it, so selecting the same row again
  // leaves it highlighted.
  if (currentSelectedItem >= 0 && static_cast<std::size_t>(currentSelectedItem) < itemsElements.size() &&
      itemsElements[currentSelectedItem]) {
    itemsElements[currentSelectedItem]->SetSelectionColor(LauncherPalette::deselectedMenuColor);
  }
  currentSelectedItem = itemId;
  InventoryListElement& element = *itemsElements[itemId];
  element.SetSelectionColor(LauncherPalette::highlightedColor);
  const Item& item = *element.elementItem;
  const engine::Device& here = device();
  if (ui->itemName) ui->itemName->SetText(item.Name());
  if (ui->itemIcon) ui->itemIcon->SetSprite(item.Icon());
  if (ui->itemType) ui->itemType->SetText(TranslateKey(here, NameOf(item.Type())));
  if (ui->itemQuality) ui->itemQuality->SetText(TranslateKey(here, NameOf(item.Quality())));
  if (ui->itemQualityIcon) ui->itemQualityIcon->SetColor(ItemsDatabase::Current().GetQualityColor(item.Quality()));
  const bool isCase = item.Type() == Item::ItemType::Case;
  if (ui->itemButtonName) ui->itemButtonName->SetText(TranslateKey(here, isCase ? "OPEN" : "CRAFT"));
  if (!cases) return;
  if (isCase) {
    // The cast is unchecked: an item whose type is Case must really be a Case object.
    cases->ShowOdds(static_cast<const Case&>(item));
  } else {
    cases->HideOdds();
  }
}

void Inventory::InvetoryActionButton() {
  if (currentSelectedItem < 0 || static_cast<std::size_t>(currentSelectedItem) >= itemsElements.size() ||
      !itemsElements[currentSelectedItem]) {
    return;
  }
  const Item& item = *itemsElements[currentSelectedItem]->elementItem;
  // A load while the list was hidden (the contract panel open) left it
  // drawn from the earlier owned items: it is redrawn, and nothing is done
  // with an index that may no longer be this item's.
  const auto& mine = ItemsDatabase::Current().MyItems();
  // The size test comes first so that the owned items are not read past their end. If row 4 is
  // selected and only three items remain, the list is redrawn and the tap does nothing more. The
  // comparison is by address, so another item at the same index is caught as well.
  if (static_cast<std::size_t>(currentSelectedItem) >= mine.size() || mine[currentSelectedItem] != &item) {
    DrawItemsList();
    return;
  }
  if (item.Type() != Item::ItemType::Case) {
    if (!contract) return;
    // The index refers to the owned items and has just been checked against them. The contract is
    // set up before its panel opens, so the panel starts with this item.
    contract->SetupContract(item.Quality(), currentSelectedItem);
    contract->OpenContractPanel();
    return;
  }
  // A second tap while the case is being unlocked sends nothing.
  if (!cases || cases->Unlocking()) return;
  // The case is fetched by name from the database; if it is not found, the tap ends here.
  const Case* owned = ItemsDatabase::Current().GetCase(item.Name());
  if (owned == nullptr) return;
  cases->Fill(owned);
  // Without an item instance for this case nothing is opened, although the case screen has already
  // been filled.
  if (const auto instance = Backend::GetItemInstanceId(owned->ServerId())) cases->OpenCase(*instance);
}

void Inventory::OpenInventoryFilters() {
  if (!ui) return;
  SetActive(ui->panelFilters, true);
  SetActive(ui->panelFiltersInfo, true);
  SetActive(ui->panelItemsList, false);
  SetActive(ui->panelItemInfo, false);
}

void Inventory::CloseInventoryFilters() {
  if (!ui) return;
  SetActive(ui->panelFilters, false);
  SetActive(ui->panelFiltersInfo, false);
  // The info panel is not shown here: DrawItemsList brings it back only if there are items to
  // describe.
  SetActive(ui->panelItemsList, true);
  DrawItemsList();
}

}  // namespace tavro::game
