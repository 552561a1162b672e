/*
 * Settles a move by the state being left, once staying put and entering None have been refused for
 * every state.
 */
#include "game/match/round_transitions.h"

namespace tavro::game {

bool IsRoundMoveAllowed(RoundState from, RoundState to) {
  if (from == to || to == RoundState::None) return false;
  switch (from) {
    // None as the goal is already refused above, so a late client may jump straight to, say,
    // EndRound.
    case RoundState::None: return true;
    case RoundState::WaitPlayer: return to == RoundState::BeforeRound;
    case RoundState::BeforeRound: return to == RoundState::StartRound || to == RoundState::WaitPlayer;
    case RoundState::StartRound: return to == RoundState::EndRound || to == RoundState::WaitPlayer;
    case RoundState::EndRound: return to == RoundState::BeforeRound || to == RoundState::WaitPlayer;
  }
  return false;
}

}  // namespace tavro::game
