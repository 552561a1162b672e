#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "game/items/item.h"
#include "platform/engine/audio/audio_clip.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class AudioSource;
class Button;
class Device;
class GameObject;
class Image;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

class ContractElement;
class InventoryUI;

// The crafting screen: the player fills every slot of a contract with owned
// items of one type and one quality; the cloud function "craftItems"
// consumes them and grants new items, revealed one after another. The client
// only keeps to the type-and-quality rule and the slot count.
class Contract : public engine::Component {
 public:
  static constexpr std::size_t kContractSlots = 10;
  static constexpr const char* kCraftBundle = "00000";

  engine::Handle<engine::GameObject> contractListHeader;
  engine::Handle<engine::GameObject> contractCraftButton;
  engine::Handle<engine::Text> contractHeader;
  engine::Handle<engine::Image> contractQuality;
  engine::Handle<engine::GameObject> contractItemsListParent;
  engine::Handle<engine::GameObject> contractPanel;
  engine::Handle<engine::GameObject> inventoryPanel;
  std::vector<int> usedInContract;
  std::vector<int> canBeUsedInContract;
  std::vector<engine::Handle<ContractElement>> itemsUsedInContract;
  std::vector<engine::Handle<ContractElement>> availableContractElements;
  std::vector<std::string> itemsInstanceIdToCraft;
  engine::Handle<engine::GameObject> craftedItemPanel;
  engine::Handle<engine::Image> craftedItemIcon;
  engine::Handle<engine::Text> craftedItemName;
  engine::Handle<engine::Image> craftedItemQuality;
  engine::Handle<engine::GameObject> craftedLoading;
  engine::Handle<engine::Button> craftedPanelCloser;
  engine::Handle<engine::AudioSource> craftedAudioSource;
  std::optional<engine::AudioClip> craftedAudioClip;
  engine::Handle<InventoryUI> ui;

  // Builds the screen under parent; binds the inventory's craft and back buttons.
  static Contract& Create(engine::Device& device, engine::GameObject& parent, InventoryUI& inventory);
  static Contract* Instance(engine::Device& device);

  void SetupContract(Item::QualityName qualityName, int id);
  void OpenContractPanel();
  void CloseContractPanel();
  void AddUsedInContract(int id);
  void RevertUsedInContract(int id);
  void UpdateContractItems();
  void CheckCraftButton();
  void CraftItems();
  // Sends the contract to "craftItems"; nothing while a craft is in flight.
  void StartCraft();
  // The instance ids of the placed items, in placing order.
  [[nodiscard]] std::vector<std::string> GetItemsInstanceIdToCraft() const;
  void UpdateCraftedItem(const std::string& itemId);
  void CloseCraftedItem();
  [[nodiscard]] bool Crafting() const { return crafting_; }

 private:
  void Crafted(std::uint64_t craft, const nlohmann::json& result);
  void RevealInTurn(std::uint64_t craft, std::vector<std::string> itemIds, std::size_t next);
  void ClearAvailableElements();
  ContractElement* AvailableElement(int id) const;

  // The owned items and their instance ids as they were when the contract was
  // set up: an inventory reload meanwhile reorders the live lists, and the
  // craft must consume the items the slots show.
  std::vector<const Item*> setupItems_;
  std::vector<std::string> setupInstances_;
  bool crafting_ = false;
  std::uint64_t craft_ = 0;  // counts crafts, so that a late reveal of an earlier one does nothing
  std::vector<engine::Subscription> buttons_;
};

}  // namespace tavro::game
