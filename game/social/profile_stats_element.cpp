/*
 * Builds a row in two steps: Create makes the object with its two text children and keeps handles
 * to them, then Init writes the texts; neither sets `time`, which stays 0 until a caller assigns
 * it.
 */
#include "game/social/profile_stats_element.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/text.h"

namespace tavro::game {

ProfileStatsElement& ProfileStatsElement::Create(engine::Device& device, engine::GameObject& parent) {
  engine::GameObject& row = device.CreateObject("ProfileStatsElement", &parent);
  auto& element = row.AddComponent<ProfileStatsElement>();
  element.key = device.CreateObject("key", &row).AddComponent<engine::Text>();
  element.value = device.CreateObject("value", &row).AddComponent<engine::Text>();
  return element;
}

void ProfileStatsElement::Init(const std::string& keyText, const std::string& valueText) {
  // A row added without Create has empty handles, and its texts are then skipped.
  if (key) key->SetText(keyText);
  if (value) value->SetText(valueText);
}

}  // namespace tavro::game
