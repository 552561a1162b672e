#pragma once

#include "game/match/game_mode.h"

namespace tavro::game {

// Hide and seek: seekers hunt hiders; chat lines carry the sender's team colour.
class HideAndSeekMode : public GameMode {
 public:
  using GameMode::GameMode;

  void DecorateChatSender(ChatSender& sender, int localTeamId) const override;
};

}  // namespace tavro::game
