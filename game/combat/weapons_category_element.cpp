/*
 * Fills one picker row from a weapon record, tints its texts and icon together and, when chosen,
 * raises an event that carries the row itself.
 */
#include "game/combat/weapons_category_element.h"

#include <string>

#include "game/items/weapon_data.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"

namespace tavro::game {

void WeaponsCategoryElement::SetElement(const WeaponData* record) {
  // A null record leaves the previous weapon and its display in place. Each widget is optional, so
  // a row without an icon still shows its texts.
  if (record == nullptr) return;
  weapon = record;
  if (auto* text = bulletsCount.Get()) text->SetText(std::to_string(record->capacity));
  if (auto* text = weaponName.Get()) text->SetText(std::string(NameOf(record->weaponName)));
  if (auto* icon = weaponIcon.Get()) icon->SetSprite(record->icon);
}

void WeaponsCategoryElement::SetColor(const glm::vec4& color) {
  if (auto* text = bulletsCount.Get()) text->SetColor(color);
  if (auto* text = weaponName.Get()) text->SetColor(color);
  if (auto* icon = weaponIcon.Get()) icon->SetColor(color);
}

void WeaponsCategoryElement::SelectItem() { OnSelectItem.Raise(*this); }

}  // namespace tavro::game
