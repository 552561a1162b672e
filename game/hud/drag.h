#pragma once

#include <glm/vec2.hpp>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::game {

class UIController;

// Makes a button of the layout editor movable and resizable: dragging moves
// it, a tap (its button's click) makes it the next size.
class Drag : public engine::Component {
 public:
  int id = 0;
  bool canScale = true;
  engine::Handle<UIController> controller;

  void OnBeginDrag();
  // pointer: where the finger is, in the button's anchored canvas units.
  void OnDrag(glm::vec2 pointer);
  void OnEndDrag();
  void OnPointerClick();

 private:
  void Awake() override;

  engine::Subscription click_;
};

}  // namespace tavro::game
