#pragma once

#include <glm/vec4.hpp>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Image;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

struct WeaponData;

// One row of the deathmatch weapon picker: the weapon's magazine size, name
// and icon. Selecting it hands the row to whoever picks the weapon.
class WeaponsCategoryElement : public engine::Component {
 public:
  engine::Handle<engine::Text> bulletsCount;
  engine::Handle<engine::Text> weaponName;
  engine::Handle<engine::Image> weaponIcon;
  const WeaponData* weapon = nullptr;

  // Raised by SelectItem; the deathmatch picker's SetNewWeapon listens.
  engine::Event<WeaponsCategoryElement&> OnSelectItem;

  void SetElement(const WeaponData* record);
  void SetColor(const glm::vec4& color);
  void SelectItem();
};

}  // namespace tavro::game
