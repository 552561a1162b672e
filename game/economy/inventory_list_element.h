#pragma once

#include <glm/vec4.hpp>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class Image;
}  // namespace tavro::engine

namespace tavro::game {

class Item;

// One owned item of the inventory list: its icon on its quality's colour;
// `fade` carries the selection colour.
class InventoryListElement : public engine::Component {
 public:
  engine::Handle<engine::Image> icon;
  engine::Handle<engine::Image> background;
  engine::Handle<engine::Image> fade;
  engine::Handle<engine::Button> button;
  int currentId = -1;
  const Item* elementItem = nullptr;

  static InventoryListElement& Create(engine::Device& device, engine::GameObject& parent, int id, const Item& item,
                                      const glm::vec4& qualityColor);

  void SetSelectionColor(const glm::vec4& color);
};

}  // namespace tavro::game
