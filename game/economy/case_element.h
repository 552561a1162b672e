#pragma once

#include <glm/vec4.hpp>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
class Image;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

class Item;

// One cell of the case reel: an item's name and icon on its quality's colour.
class CaseElement : public engine::Component {
 public:
  engine::Handle<engine::Text> name;
  engine::Handle<engine::Image> icon;
  engine::Handle<engine::Image> rarity;
  engine::Handle<engine::Image> background;
  const Item* item = nullptr;

  static CaseElement& Create(engine::Device& device, engine::GameObject& parent, const char* objectName);

  void Setup(const Item& shown, const glm::vec4& qualityColor);
};

}  // namespace tavro::game
