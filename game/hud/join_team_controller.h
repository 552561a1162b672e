#pragma once

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::game {

class JoinTeamUI;

// Offers a player who arrives while a round runs to join the mode's
// late-join team or to spectate.
class JoinTeamController : public engine::Component {
 public:
  engine::Handle<JoinTeamUI> joinTeamUI;

  // Binds the panel's two buttons.
  void Init();
  // Shown with the team's name in capitals when the mode lets players join
  // a running round; hidden otherwise.
  void ShowJoinPanel();
  void HideJoinPanel();
  void JoinTeamByButton();
  void JoinSpectatorByButton();

 private:
  void SetShown(bool shown);

  engine::Subscription joinTeam_;
  engine::Subscription joinSpectator_;
};

}  // namespace tavro::game
