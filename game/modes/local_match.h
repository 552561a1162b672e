#pragma once

#include "game/match/match_enums.h"

namespace tavro::engine {
class GameObject;
}

namespace tavro::game {

class PlayerNetworkController;

// The match this device plays, as the rule objects and their HUDs read it:
// none and RoundState::None outside a match.
PlayerNetworkController* LocalPlayer();
RoundState CurrentRoundState();

// Shows or hides an optional authored object.
void SetActive(engine::GameObject* object, bool active);

}  // namespace tavro::game
