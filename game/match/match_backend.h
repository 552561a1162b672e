#pragma once

#include <string>

namespace tavro::game {

// The backend calls the match makes: a played minute of a mode, and the result
// of a finished game ("Won" or "Lose"). The account facade implements it as a
// device service; without one the reports are skipped.
class MatchBackend {
 public:
  virtual ~MatchBackend() = default;
  virtual void AddPlayedTime(const std::string& game) = 0;
  virtual void FinishGame(const std::string& game, const std::string& status) = 0;
};

}  // namespace tavro::game
