/*
 * Keeps per-device lists of callbacks through which other subsystems add their parts to match
 * scenes and characters.
 */
#include "game/match/match_scene_parts.h"

#include "platform/engine/device.h"

namespace tavro::game {

MatchSceneParts& MatchSceneParts::Of(engine::Device& device) { return device.FindOrEmplace<MatchSceneParts>(); }

void MatchSceneParts::BuildAll(engine::GameObject& controllerObject, engine::GameObject& hud) const {
  // The loop walks the live vector, so a builder must not call Add: growth would invalidate the
  // iterators.
  for (const auto& build : builders_) build(controllerObject, hud);
}

CharacterParts& CharacterParts::Of(engine::Device& device) { return device.FindOrEmplace<CharacterParts>(); }

void CharacterParts::ExtendAll(engine::GameObject& character) const {
  for (const auto& extend : extenders_) extend(character);
}

}  // namespace tavro::game
