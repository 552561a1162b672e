#pragma once

namespace tavro::game {

class OperationRegistry;

// The messenger's operations for scripts: sending a message or a sticker to
// a player by name, and befriending a player by display name (a message
// goes only to a friend).
void RegisterMessengerOperations(OperationRegistry& registry);

}  // namespace tavro::game
