#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

class Cases;
class Contract;
class InventoryListElement;
class InventoryUI;

// The launcher's inventory screen: every catalogue item the player owns, one
// element per owned instance, and one action for the selected item: open it
// (a case) or craft with it. Redraws whenever the inventory is reloaded while
// the screen is open.
class Inventory : public engine::Component {
 public:
  engine::Handle<InventoryUI> ui;
  engine::Handle<Cases> cases;
  engine::Handle<Contract> contract;
  int currentSelectedItem = -1;
  std::vector<engine::Handle<InventoryListElement>> itemsElements;

  // Builds the screen (hidden) with its case and crafting screens under
  // parent, and registers it as the launcher's inventory panel.
  static Inventory& Create(engine::Device& device, engine::GameObject& parent);
  static Inventory* Instance(engine::Device& device);

  void OpenInventory();
  void CloseInventory();
  void LoadMyItems();
  void DrawItemsList();
  void SelectInventoryItem(int itemId);
  void InvetoryActionButton();
  void OpenInventoryFilters();
  void CloseInventoryFilters();

 private:
  void OnEnable() override;
  void OnDisable() override;
  void RedrawIfShown();

  engine::Subscription inventoryLoaded_;
  std::vector<engine::Subscription> buttons_;
  std::vector<engine::Subscription> elementButtons_;
};

}  // namespace tavro::game
