#pragma once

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

class Item;

// One entry of the customization list: a character or a piece of clothing.
// A locked entry ignores taps.
class CustomizationListElement : public engine::Component {
 public:
  engine::Handle<engine::Image> icon;
  engine::Handle<engine::Image> background;
  engine::Handle<engine::Image> fade;
  engine::Handle<engine::Button> button;
  int currentId = 0;
  int currentSkin = 0;
  int currentItem = 0;
  engine::Handle<engine::GameObject> lockedPanel;
  bool isAvailable = false;
  const Item* item = nullptr;

  static CustomizationListElement& Create(engine::Device& device, engine::GameObject& parent, int id, const Item& item,
                                          bool available);

 private:
  engine::Subscription tapped_;
};

}  // namespace tavro::game
