#pragma once

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class Image;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// One row of the deals list: the deal's icon, what to do and the reward.
// Tapping it sends "OnStartDeal" with the deal's id.
class DealListElement : public engine::Component {
 public:
  engine::Handle<engine::Text> desription;
  engine::Handle<engine::Text> award;
  engine::Handle<engine::Image> icon;
  engine::Handle<engine::Button> button;
  int id = 0;

  static DealListElement& Create(engine::Device& device, engine::GameObject& parent);

 private:
  engine::Subscription pressed_;
};

}  // namespace tavro::game
