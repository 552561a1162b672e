#pragma once

#include <string>

#include <glm/vec4.hpp>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class Image;
}  // namespace tavro::engine

namespace tavro::game {

class Contract;
class Item;

// A cell of the crafting screen: a contract slot (`header`) or an entry of
// the list of items that may go into the contract. `id` is the item's index
// in ItemsDatabase::MyItems(), -1 for an empty slot.
class ContractElement : public engine::Component {
 public:
  engine::Handle<engine::Image> icon;
  engine::Handle<engine::GameObject> empty;
  bool header = false;
  engine::Handle<engine::Image> background;
  engine::Handle<engine::Image> fade;
  engine::Handle<engine::Button> button;
  engine::Handle<Contract> contract;
  int id = -1;
  const Item* item = nullptr;

  static ContractElement& Create(engine::Device& device, engine::GameObject& parent, Contract& owner, bool isSlot);

  // The tap: a list entry goes into the contract, a filled slot comes out of it.
  void Action();
  void Setup(int itemId, const Item& newItem, const glm::vec4& color);
  void ActiveIcon(const std::string& newIcon);
  void DisableElement();
  [[nodiscard]] const Item* GetItem() const { return item; }

 private:
  engine::Subscription pressed_;
};

}  // namespace tavro::game
