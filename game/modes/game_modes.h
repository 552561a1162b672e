#pragma once

namespace tavro::game {

class GameModeRegistry;

// Registers the rule object of every mode that has rules of its own; the
// others play with the base rules.
void RegisterGameModes(GameModeRegistry& registry);

}  // namespace tavro::game
