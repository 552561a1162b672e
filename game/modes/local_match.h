#pragma once

#include <string>

#include "game/match/match_enums.h"

namespace tavro::engine {
class Component;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

class PlayerNetworkController;

// The match this device plays, as the rule objects and their HUDs read it:
// none and RoundState::None outside a match.
PlayerNetworkController* LocalPlayer();
RoundState CurrentRoundState();

// Shows or hides an optional authored object.
void SetActive(engine::GameObject* object, bool active);
// Shows or hides an optional HUD widget (a button, a text) by its object.
void ShowWidget(engine::Component* widget, bool active);
// Writes the status middle sub-line; nothing outside a match.
void SetMiddleSubStatus(const std::string& text);

}  // namespace tavro::game
