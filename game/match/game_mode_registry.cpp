/*
 * Keeps one factory per game type and picks by the record's type, so a mode's factory must be
 * registered before Make for its rules to apply.
 */
#include "game/match/game_mode_registry.h"

#include <stdexcept>

#include "game/match/game_mode.h"
#include "platform/engine/device.h"

namespace tavro::game {

GameModeRegistry& GameModeRegistry::Of(engine::Device& device) { return device.FindOrEmplace<GameModeRegistry>(); }

void GameModeRegistry::Register(GameType type, Factory factory) {
  if (!factory) throw std::invalid_argument("no factory given for the game mode " + std::string(EnumName(type)));
  factories_[type] = std::move(factory);
}

std::unique_ptr<GameMode> GameModeRegistry::Make(std::shared_ptr<const GameSettings> settings) const {
  if (!settings) throw std::invalid_argument("a rule object needs its mode's record");
  // The type is read before settings is moved from; after the move the pointer would be null.
  const auto it = factories_.find(settings->GameType());
  if (it == factories_.end()) return std::make_unique<GameMode>(std::move(settings));
  return it->second(std::move(settings));
}

}  // namespace tavro::game
