#pragma once

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// One row of a case's odds: what can come out and its chance as a percentage.
class CaseOddsElement : public engine::Component {
 public:
  engine::Handle<engine::Text> itemName;
  engine::Handle<engine::Text> chance;

  static CaseOddsElement& Create(engine::Device& device, engine::GameObject& parent);
};

}  // namespace tavro::game
