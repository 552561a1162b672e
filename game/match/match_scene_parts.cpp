#include "game/match/match_scene_parts.h"

#include "platform/engine/device.h"

namespace tavro::game {

MatchSceneParts& MatchSceneParts::Of(engine::Device& device) {
  if (auto* parts = device.Find<MatchSceneParts>()) return *parts;
  return device.Emplace<MatchSceneParts>();
}

void MatchSceneParts::BuildAll(engine::GameObject& controllerObject, engine::GameObject& hud) const {
  for (const auto& build : builders_) build(controllerObject, hud);
}

CharacterParts& CharacterParts::Of(engine::Device& device) {
  if (auto* parts = device.Find<CharacterParts>()) return *parts;
  return device.Emplace<CharacterParts>();
}

void CharacterParts::ExtendAll(engine::GameObject& character) const {
  for (const auto& extend : extenders_) extend(character);
}

}  // namespace tavro::game
