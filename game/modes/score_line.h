#pragma once

#include <string>

namespace tavro::game {

class PlayerNetworkController;

// A player's row text on the end-of-round panel of the scoring modes:
// points, then kills and deaths in bold, each after its translated label.
std::string ScoreLine(const PlayerNetworkController& player);

}  // namespace tavro::game
