/*
 * Runs a crafting contract from the chosen item to the reveal of what it was turned into.
 * SetupContract copies the owned items and lists those that match; taps then move indices between
 * canBeUsedInContract and usedInContract, and UpdateContractItems redraws the slots from the
 * latter. Once the slots are full the craft button appears, and StartCraft sends the instance ids
 * to the backend. Crafted takes the answer, reloads the inventory and hands the granted ids to
 * RevealInTurn. SetupContract must run before items can be placed, since the indices refer to its
 * copies.
 */
#include "game/economy/contract.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "game/account/backend.h"
#include "game/economy/contract_element.h"
#include "game/economy/craft_response.h"
#include "game/economy/inventory_ui.h"
#include "game/items/catalogue_builder.h"
#include "game/items/items_database.h"
#include "game/match/sound_table.h"
#include "game/match/translate_key.h"
#include "platform/engine/audio/audio_source.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"

namespace tavro::game {
namespace {

constexpr float kCraftRevealFallbackSeconds = 1.0f;

void ShowImage(const engine::Handle<engine::Image>& image, bool shown) {
  if (image) image->gameObject().SetActive(shown);
}

}  // namespace

Contract& Contract::Create(engine::Device& device, engine::GameObject& parent, InventoryUI& inventory) {
  engine::GameObject& root = device.CreateObject("Contract", &parent);
  auto& contract = root.AddComponent<Contract>();
  auto& widgets = engine::WidgetRegistry::On(root);
  contract.ui = inventory;
  contract.inventoryPanel = inventory.inventoryPanel;

  engine::GameObject& panel = widgets.AddObject("contractPanel");
  contract.contractPanel = panel;
  contract.contractHeader = widgets.Add<engine::Text>("contractHeader", &panel);
  contract.contractQuality = widgets.Add<engine::Image>("contractQuality", &panel);
  engine::GameObject& slots = widgets.AddObject("contractSlots", &panel);
  for (std::size_t i = 0; i < kContractSlots; ++i) {
    contract.itemsUsedInContract.emplace_back(ContractElement::Create(device, slots, contract, true));
  }
  std::vector<engine::WidgetRef> slotButtons;
  for (const auto& slot : contract.itemsUsedInContract) slotButtons.emplace_back(slot->button);
  widgets.RegisterArray("itemsUsedInContract", slotButtons);
  contract.contractListHeader = widgets.AddObject("contractListHeader", &panel);
  contract.contractItemsListParent = widgets.AddObject("contractItemsListParent", &panel);
  engine::GameObject& craft = widgets.AddObject("contractCraftButton", &panel);
  contract.contractCraftButton = craft;
  // The inventory's craft and back buttons live on the contract panel.
  auto& inventoryWidgets = engine::WidgetRegistry::On(inventory.gameObject());
  inventory.craftButton = craft.AddComponent<engine::Button>();
  inventoryWidgets.Register("craftButton", inventory.craftButton);
  inventory.backButton = device.CreateObject("backButton", &panel).AddComponent<engine::Button>();
  inventoryWidgets.Register("backButton", inventory.backButton);
  // The handlers refer to contract directly, so their subscriptions are kept in its own buttons_,
  // not with the inventory that holds these two buttons.
  contract.buttons_.push_back(inventory.craftButton->onClick.Subscribe([&contract] { contract.CraftItems(); }));
  contract.buttons_.push_back(inventory.backButton->onClick.Subscribe([&contract] { contract.CloseContractPanel(); }));

  engine::GameObject& result = widgets.AddObject("craftedItemPanel");
  contract.craftedItemPanel = result;
  contract.craftedItemIcon = widgets.Add<engine::Image>("craftedItemIcon", &result);
  contract.craftedItemName = widgets.Add<engine::Text>("craftedItemName", &result);
  contract.craftedItemQuality = widgets.Add<engine::Image>("craftedItemQuality", &result);
  contract.craftedLoading = widgets.AddObject("craftedLoading", &result);
  contract.craftedPanelCloser = widgets.Add<engine::Button>("craftedPanelCloser", &result);
  contract.buttons_.push_back(
      contract.craftedPanelCloser->onClick.Subscribe([&contract] { contract.CloseCraftedItem(); }));
  contract.craftedAudioSource = root.AddComponent<engine::AudioSource>();
  widgets.Register("craftedAudioSource", contract.craftedAudioSource);
  contract.craftedAudioClip = SoundTable::Of(device).FindClip("Craft Reveal");

  panel.SetActive(false);
  result.SetActive(false);
  // With nothing placed yet, this empties the slots, shows the list and hides the craft button, so
  // the panel is consistent before the first SetupContract.
  contract.UpdateContractItems();
  return contract;
}

Contract* Contract::Instance(engine::Device& device) { return device.world().FindObjectOfType<Contract>(true); }

ContractElement* Contract::AvailableElement(int id) const {
  for (const auto& element : availableContractElements) {
    if (element && element->id == id) return element.Get();
  }
  return nullptr;
}

void Contract::ClearAvailableElements() {
  for (const auto& element : availableContractElements) {
    if (element) device().Destroy(element->gameObject());
  }
  availableContractElements.clear();
}

// Starts a new contract around the owned item at index id. That item decides which others are
// eligible; qualityName only colours the header. If items 0 and 2 are common hats and item 1 is a
// common skin, id 2 lists 0 and 2, then places 2 in the first slot and leaves 0 to choose.
void Contract::SetupContract(Item::QualityName qualityName, int id) {
  ItemsDatabase& items = ItemsDatabase::Current();
  const auto& mine = items.MyItems();
  // Checked before anything changes, so a bad index leaves the current contract as it was. With 5
  // owned items, 0 to 4 are valid, while -1 and 5 throw.
  if (id < 0 || static_cast<std::size_t>(id) >= mine.size()) {
    throw std::out_of_range(fmt::format("contract: no owned item {} (the player owns {})", id, mine.size()));
  }
  ClearAvailableElements();
  // Both copies are taken together because one index is used in both: the item drawn in a slot and
  // the instance id sent for it must match.
  setupItems_ = mine;
  setupInstances_ = Backend::sortedListInstances();
  if (contractQuality) contractQuality->SetColor(items.GetQualityColor(qualityName));
  const Item& chosen = *mine[static_cast<std::size_t>(id)];
  if (contractHeader) {
    contractHeader->SetText(
        fmt::format("{0} : {1}", TranslateKey(device(), "CRAFT"), TranslateKey(device(), NameOf(chosen.Type()))));
  }
  usedInContract.clear();
  canBeUsedInContract.clear();
  std::vector<engine::WidgetRef> entries;
  for (std::size_t i = 0; i < mine.size(); ++i) {
    const Item& item = *mine[i];
    if (item.Type() != chosen.Type() || item.Quality() != chosen.Quality()) continue;
    const int index = static_cast<int>(i);
    canBeUsedInContract.push_back(index);
    ContractElement& entry = ContractElement::Create(device(), *contractItemsListParent, *this, false);
    entry.Setup(index, item, items.GetQualityColor(item.Quality()));
    entry.ActiveIcon(item.Icon());
    availableContractElements.emplace_back(entry);
    entries.emplace_back(entry.button);
  }
  engine::WidgetRegistry::On(gameObject()).RegisterArray("availableContractElements", entries);
  // Comes last because the loop has to make the chosen item eligible and create its list entry,
  // which this call then hides.
  AddUsedInContract(id);
}

void Contract::OpenContractPanel() {
  SetActive(contractPanel, true);
  SetActive(inventoryPanel, false);
}

void Contract::CloseContractPanel() {
  SetActive(contractPanel, false);
  SetActive(inventoryPanel, true);
}

// Moves an owned-item index from the eligible list to the next free slot. A full contract or an
// ineligible index changes nothing. The list entry is hidden, not destroyed, so that
// RevertUsedInContract can show it again.
void Contract::AddUsedInContract(int id) {
  if (usedInContract.size() >= itemsUsedInContract.size()) return;
  // Only an eligible item that is not placed yet: one instance never fills two slots.
  const auto eligible = std::find(canBeUsedInContract.begin(), canBeUsedInContract.end(), id);
  if (eligible == canBeUsedInContract.end()) return;
  canBeUsedInContract.erase(eligible);
  usedInContract.push_back(id);
  if (ContractElement* entry = AvailableElement(id)) entry->gameObject().SetActive(false);
  UpdateContractItems();
}

// Undoes AddUsedInContract. Erasing closes the gap, so later items move up: with 4, 7 and 9
// placed, reverting 7 leaves 4 and 9, and 9 is redrawn in the second slot.
void Contract::RevertUsedInContract(int id) {
  const auto placed = std::find(usedInContract.begin(), usedInContract.end(), id);
  if (placed == usedInContract.end()) return;
  usedInContract.erase(placed);
  canBeUsedInContract.push_back(id);
  if (ContractElement* entry = AvailableElement(id)) entry->gameObject().SetActive(true);
  UpdateContractItems();
}

// Slot i shows the item at usedInContract[i]; slots past the end of that list are emptied. Without
// an items database there are no quality colours, so the slots are emptied too.
void Contract::UpdateContractItems() {
  const ItemsDatabase* items = device().Find<ItemsDatabase>();
  for (std::size_t i = 0; i < itemsUsedInContract.size(); ++i) {
    ContractElement* slot = itemsUsedInContract[i].Get();
    if (slot == nullptr) continue;
    if (i < usedInContract.size() && items != nullptr) {
      const Item& item = *setupItems_[static_cast<std::size_t>(usedInContract[i])];
      slot->Setup(usedInContract[i], item, items->GetQualityColor(item.Quality()));
      slot->ActiveIcon(item.Icon());
    } else {
      slot->DisableElement();
    }
  }
  CheckCraftButton();
}

// Shows either the list or the craft button: at 9 of 10 placed the list stays, at 10 the button
// replaces it. Without the empty test, 0 placed of 0 slots would count as full.
void Contract::CheckCraftButton() {
  const bool full = !itemsUsedInContract.empty() && usedInContract.size() == itemsUsedInContract.size();
  SetActive(contractItemsListParent, !full);
  SetActive(contractListHeader, !full);
  SetActive(contractCraftButton, full);
}

void Contract::CraftItems() { StartCraft(); }

// Looks the placed indices up in the setup copy. An index beyond the copied ids is skipped, so the
// result can be shorter than usedInContract.
std::vector<std::string> Contract::GetItemsInstanceIdToCraft() const {
  std::vector<std::string> ids;
  for (const int index : usedInContract) {
    if (index >= 0 && static_cast<std::size_t>(index) < setupInstances_.size()) {
      ids.push_back(setupInstances_[static_cast<std::size_t>(index)]);
    }
  }
  return ids;
}

void Contract::StartCraft() {
  if (crafting_) return;
  crafting_ = true;
  // The new number outdates reveals still waiting from an earlier craft. The crafting_ flag can't
  // stop those, because Crafted clears it before they run.
  const std::uint64_t craft = ++craft_;
  SetActive(craftedItemPanel, true);
  ShowImage(craftedItemIcon, false);
  ShowImage(craftedItemQuality, false);
  SetActive(craftedLoading, true);
  if (craftedPanelCloser) craftedPanelCloser->SetInteractable(false);
  if (craftedItemName) craftedItemName->SetText(TranslateKey(device(), "CRAFTING..."));
  itemsInstanceIdToCraft = GetItemsInstanceIdToCraft();
  const nlohmann::json arguments{{"items", itemsInstanceIdToCraft}, {"bundle", nlohmann::json::array({kCraftBundle})}};
  // The answer comes later, when this screen may be gone, so the callbacks hold a handle and test
  // it instead of capturing this.
  engine::Handle<Contract> self(*this);
  Backend::Client().ExecuteFunction(
      "craftItems", arguments,
      [self, craft](nlohmann::json result) {
        if (Contract* contract = self.Get()) contract->Crafted(craft, result);
      },
      [self](const backend::BackendError& error) {
        spdlog::error("Cant craft items");
        spdlog::debug("Cant craft items: {} {}", error.code, error.message);
        Contract* contract = self.Get();
        if (contract == nullptr) return;
        contract->crafting_ = false;
        contract->CloseContractPanel();
        SetActive(contract->craftedItemPanel, false);
      });
}

// Handles the answer of a call that went through. Each path with nothing to reveal hides the
// result panel, which would otherwise stay in the loading state StartCraft gave it.
void Contract::Crafted(std::uint64_t craft, const nlohmann::json& result) {
  crafting_ = false;
  CloseContractPanel();
  // The key is tested first because operator[] on a const json object requires it to exist.
  if (!result.is_object() || !result.contains("ItemGrantResults")) {
    SetActive(craftedItemPanel, false);
    return;
  }
  // Runs before the records are read, so the inventory is reloaded even when they prove unreadable
  // and the catch below returns.
  Backend::LoadInventory();
  std::vector<std::string> itemIds;
  try {
    for (const CraftResponse& granted : CraftResponse::ListFromJson(result["ItemGrantResults"])) {
      itemIds.push_back(granted.ItemId);
    }
  } catch (const std::invalid_argument& error) {
    spdlog::error("Cant read crafted items: {}", error.what());
    SetActive(craftedItemPanel, false);
    return;
  }
  if (itemIds.empty()) {
    SetActive(craftedItemPanel, false);
    return;
  }
  RevealInTurn(craft, std::move(itemIds), 0);
}

// Shows itemIds[next] and schedules the one after it, so next must be a valid index and the list
// must not be empty. Three items with a 2 second clip appear at about 0, 2 and 4 seconds; without
// a clip, at 0, 1 and 2.
void Contract::RevealInTurn(std::uint64_t craft, std::vector<std::string> itemIds, std::size_t next) {
  UpdateCraftedItem(itemIds[next]);
  if (next + 1 == itemIds.size()) return;
  // The next item shows once the reveal sound of this one has played.
  const float wait = craftedAudioClip ? craftedAudioClip->length : kCraftRevealFallbackSeconds;
  engine::Handle<Contract> self(*this);
  device().Delay(wait, [self, craft, itemIds = std::move(itemIds), next]() mutable {
    Contract* contract = self.Get();
    if (contract != nullptr && contract->craft_ == craft) contract->RevealInTurn(craft, std::move(itemIds), next + 1);
  });
}

// The loading sign goes and the closer is enabled before the lookup, so an item the database
// doesn't know still ends the wait and the player can close the panel.
void Contract::UpdateCraftedItem(const std::string& itemId) {
  if (craftedAudioSource && craftedAudioClip) craftedAudioSource->PlayOneShot(*craftedAudioClip);
  SetActive(craftedLoading, false);
  if (craftedPanelCloser) craftedPanelCloser->SetInteractable(true);
  const ItemsDatabase& items = ItemsDatabase::Current();
  const Item* item = items.GetItem(itemId);
  if (item == nullptr) {
    spdlog::error("Cant show crafted item {}", itemId);
    return;
  }
  if (craftedItemName) craftedItemName->SetText(item->Name());
  if (craftedItemQuality) craftedItemQuality->SetColor(items.GetQualityColor(item->Quality()));
  if (craftedItemIcon) craftedItemIcon->SetSprite(item->Icon());
  ShowImage(craftedItemIcon, true);
  ShowImage(craftedItemQuality, true);
}

void Contract::CloseCraftedItem() { SetActive(craftedItemPanel, false); }

}  // namespace tavro::game
