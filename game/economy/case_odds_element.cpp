/*
 * Builds a row with two empty texts, one for the item and one for its chance, and leaves filling
 * and showing it to the caller.
 */
#include "game/economy/case_odds_element.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/text.h"

namespace tavro::game {

CaseOddsElement& CaseOddsElement::Create(engine::Device& device, engine::GameObject& parent) {
  engine::GameObject& row = device.CreateObject("CaseOddsElement", &parent);
  auto& element = row.AddComponent<CaseOddsElement>();
  element.itemName = device.CreateObject("itemName", &row).AddComponent<engine::Text>();
  element.chance = device.CreateObject("chance", &row).AddComponent<engine::Text>();
  return element;
}

}  // namespace tavro::game
