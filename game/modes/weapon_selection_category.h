#pragma once

#include <vector>

#include <glm/vec4.hpp>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

struct WeaponData;

// One tab of the deathmatch weapon-selection window: its title, the button
// that opens it and the weapons it lists.
class WeaponSelectionCategory : public engine::Component {
 public:
  engine::Handle<engine::Text> header;
  engine::Handle<engine::Button> button;
  std::vector<const WeaponData*> weapons;

  // Tints the tab's title (normal or selected).
  void SetHeaderColor(const glm::vec4& color);
};

}  // namespace tavro::game
