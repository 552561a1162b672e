#pragma once

#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Transform;
}

namespace tavro::game {

class GameController;
class PlayerNetworkController;

// Watching the match: which characters can be watched, where the spectator
// camera looks, and the spectator panel with its next and previous buttons.
// The match controller owns it and offers its operations under its own name.
class MatchSpectating {
 public:
  explicit MatchSpectating(GameController& controller);

  // Binds the spectator panel's next and previous buttons.
  void BindButtons();

  void SetActiveSpectator(bool active);
  void SetSpectateCamera(engine::Transform& target);
  void SetSpectateCamera(int playerActor);
  void SetupSpectator(engine::Transform& target);
  void SpectateRandomPlayer();
  void SpectateButton();
  void SpectateNext();
  void SpectatePrevious();
  [[nodiscard]] int GetNewTargetId(bool next) const;
  void UpdatePlayersToSpectate();
  void OnSpectatePlayer(engine::Transform& target);

  [[nodiscard]] std::vector<PlayerNetworkController*> PlayersToSpectate() const;

 private:
  void Switch(bool next);

  GameController* controller_;
  std::vector<engine::Handle<PlayerNetworkController>> playersToSpectate_;
  engine::Subscription nextButton_;
  engine::Subscription previousButton_;
};

}  // namespace tavro::game
