/*
 * Gives players their palette colours in two steps joined by the "ColorId" player property: one
 * function picks a free index on the master client, the other reads the index back from the owner
 * and paints a character with it.
 */
#include "game/modes/player_palette.h"

#include <algorithm>

#include "game/match/character_custom_data.h"
#include "game/match/game_controller.h"
#include "game/match/player_network_controller.h"
#include "game/match/player_properties.h"
#include "game/match/realtime_access.h"
#include "platform/engine/game_object.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {

using Props = PlayerPropertiesExtensions;

void AssignFreePaletteColor(const realtime::Player& player, std::size_t paletteSize) {
  GameController* controller = GameController::Instance();
  const realtime::RealtimeClient* client = CurrentRealtime();
  if (controller == nullptr || client == nullptr || !client->IsMasterClient()) return;
  // With four colours shuffled to 2, 0, 3, 1 and other players holding 2 and 3, the list shrinks
  // to 0, 1 and the player gets 0. When nothing is left, the property stays as it was.
  std::vector<int> free = controller->GetRandomList(static_cast<int>(paletteSize));
  for (const realtime::Player* other : client->PlayerList()) {
    if (other->actorNumber == player.actorNumber) continue;
    std::erase(free, Props::ColorId(*other));
  }
  if (!free.empty()) Props::SetColorId(player, free.front());
}

void ApplyPaletteColor(PlayerNetworkController& player, const std::vector<glm::vec4>& palette) {
  auto* data = player.gameObject().GetComponent<CharacterCustomData>();
  if (data == nullptr || palette.empty()) return;
  const realtime::Player* owner = player.Owner();
  // A character without an owner takes index 0. In a palette of four, a stored 7 becomes 3 and -1
  // becomes 0.
  const int id = std::clamp(owner != nullptr ? Props::ColorId(*owner) : 0, 0, static_cast<int>(palette.size()) - 1);
  data->SetColorId(id);
  data->SetColor(palette[static_cast<std::size_t>(id)]);
}

}  // namespace tavro::game
