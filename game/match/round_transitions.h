#pragma once

#include "game/match/match_enums.h"

namespace tavro::game {

// Whether the round may move from one state to another. The master's cycle is
// WaitPlayer -> BeforeRound -> StartRound -> EndRound -> BeforeRound; a master
// starting a match goes from None to WaitPlayer or BeforeRound; any running
// phase may fall back to WaitPlayer; and a client that arrives late takes the
// room's state from None, whatever it is. Staying in a state is not a move.
[[nodiscard]] bool IsRoundMoveAllowed(RoundState from, RoundState to);

}  // namespace tavro::game
