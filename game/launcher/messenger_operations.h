#pragma once

namespace tavro::game {

class OperationRegistry;

// The messenger's operations for scripts: "Messenger.SendPrivateMessage" and
// "Messenger.SendSticker" to a player by name.
void RegisterMessengerOperations(OperationRegistry& registry);

}  // namespace tavro::game
