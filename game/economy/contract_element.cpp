/*
 * One widget serves both as a contract slot and as an entry of the item list; the header flag set
 * at creation decides what a tap asks of the owning Contract. The owner fills a cell with Setup
 * followed by ActiveIcon, and DisableElement empties it.
 */
#include "game/economy/contract_element.h"

#include "game/economy/contract.h"
#include "game/economy/menu_sound.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"

namespace tavro::game {

ContractElement& ContractElement::Create(engine::Device& device, engine::GameObject& parent, Contract& owner,
                                         bool isSlot) {
  engine::GameObject& cell = device.CreateObject(isSlot ? "ContractSlot" : "ContractListElement", &parent);
  auto& element = cell.AddComponent<ContractElement>();
  element.header = isSlot;
  element.contract = owner;
  element.background = cell.AddComponent<engine::Image>();
  element.button = cell.AddComponent<engine::Button>();
  element.fade = device.CreateObject("fade", &cell).AddComponent<engine::Image>();
  element.icon = device.CreateObject("icon", &cell).AddComponent<engine::Image>();
  element.empty = device.CreateObject("empty", &cell);
  element.pressed_ = element.button->onClick.Subscribe([&element] { element.Action(); });
  // Starts the cell empty with id -1; it comes after icon and empty are created because it
  // switches both.
  element.DisableElement();
  return element;
}

void ContractElement::Action() {
  Contract* owner = contract.Get();
  if (owner == nullptr) return;
  if (!header) {
    PlayLauncherSound(device(), "Menu Button");
    owner->AddUsedInContract(id);
  } else if (id >= 0) {
    PlayLauncherSound(device(), "List Button");
    owner->RevertUsedInContract(id);
  }
}

// Keeps a pointer to newItem, not a copy, so the item must stay alive while the cell refers to it.
void ContractElement::Setup(int itemId, const Item& newItem, const glm::vec4& color) {
  id = itemId;
  item = &newItem;
  if (fade) fade->SetColor(color);
}

void ContractElement::ActiveIcon(const std::string& newIcon) {
  SetActive(empty, false);
  if (!icon) return;
  icon->SetSprite(newIcon);
  icon->gameObject().SetActive(true);
}

void ContractElement::DisableElement() {
  id = -1;
  item = nullptr;
  if (icon) icon->gameObject().SetActive(false);
  SetActive(empty, true);
}

}  // namespace tavro::game
