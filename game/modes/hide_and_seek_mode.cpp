#include "game/modes/hide_and_seek_mode.h"

namespace tavro::game {

void HideAndSeekMode::DecorateChatSender(ChatSender& sender, int localTeamId) const {
  if (const Teams* team = Settings().TeamAt(localTeamId)) sender.colour = team->teamColor;
}

}  // namespace tavro::game
